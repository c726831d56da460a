// A fresh application with no forms, an application folder, and the shell's
// form globals cleared, for every test of the shell's windows.
#pragma once

#include <gtest/gtest.h>

#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "AppFixture.h"
#include "ViewerReset.h"
#include "app/MainForm.h"
#include "app/PassWordInput.h"
#include "app/ViewerWindows.h"
#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "shellcore/Globals.h"

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetViewerState(); }
  void TearDown() override { ResetViewerState(); }

  // A screen whose work area is width x height at the origin.
  static void SetWorkArea(int width, int height) {
    vcl_test::SetScreenSize(width, height + 40, Rect(0, 0, width, height));
  }

  AppFolder app;
};
