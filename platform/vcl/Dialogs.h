// Common dialogs and message boxes.
//
// Every dialog here is modal and returns once the user has answered. Under the
// test hook (<vcl/TestHook.h>) they are answered without being shown.
#pragma once

#include <memory>

#include <rtl/Classes.h>
#include <vcl/Controls.h>
#include <vcl/Graphics.h>

enum TOpenOption {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
  ofDontAddToRecent,
  ofForceShowHidden
};
using TOpenOptions = Set<TOpenOption, ofReadOnly, ofForceShowHidden>;

class TCommonDialog : public TComponent {
 public:
  explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
  // True when the user accepted.
  virtual bool Execute() = 0;
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;
};

// File chooser. Filter is "description|pattern[;pattern]|..." as the class
// library writes it ("jpg(*.jpg)|*.jpg"); the type list shows each description
// as written, and the file list's type column speaks the program's language
// (as does the folder chooser's). DefaultExt is added to a name typed
// without one ("jpg" or ".jpg"). The dialog never asks about overwriting
// unless ofOverwritePrompt is set.
class TOpenDialog : public TCommonDialog {
 public:
  explicit TOpenDialog(TComponent* AOwner);
  ~TOpenDialog() override;
  bool Execute() override;

  String FileName;
  String Filter;
  int FilterIndex = 1;
  String InitialDir;
  String DefaultExt;
  String Title;
  TOpenOptions Options;
  // Every chosen file (ofAllowMultiSelect).
  TStrings* GetFiles() const { return files_.get(); }

 protected:
  virtual bool IsSave() const { return false; }

 private:
  std::unique_ptr<TStringList> files_;
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

 protected:
  bool IsSave() const override { return true; }
};

class TSavePictureDialog : public TSaveDialog {
 public:
  explicit TSavePictureDialog(TComponent* AOwner) : TSaveDialog(AOwner) {}
};

enum TColorDialogOption { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
using TColorDialogOptions = Set<TColorDialogOption, cdFullOpen, cdAnyColor>;

class TColorDialog : public TCommonDialog {
 public:
  explicit TColorDialog(TComponent* AOwner);
  ~TColorDialog() override;
  bool Execute() override;

  TColor Color = clBlack;
  TColorDialogOptions Options;
  TStrings* GetCustomColors() const { return customColors_.get(); }

 private:
  std::unique_ptr<TStringList> customColors_;
};

// Print settings of Printer() (copies, page range).
class TPrintDialog : public TCommonDialog {
 public:
  explicit TPrintDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  bool Execute() override;

  int Copies = 1;
  int FromPage = 0;
  int ToPage = 0;
  int MinPage = 0;
  int MaxPage = 0;
};

enum TSelectDirExtOpt { sdNewFolder, sdShowEdit, sdShowShares, sdNewUI, sdShowFiles, sdValidateDir };
using TSelectDirExtOpts = Set<TSelectDirExtOpt, sdNewFolder, sdValidateDir>;

// The folder chooser: Caption above the tree, Directory the folder chosen
// first and, on true, the folder the user chose. Root limits the choice to
// that folder's tree when not empty.
bool SelectDirectory(const String& Caption, const String& Root, String& Directory,
                     TSelectDirExtOpts Options = TSelectDirExtOpts() << sdNewUI, TWinControl* Parent = nullptr);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};
using TMsgDlgButtons = Set<TMsgDlgBtn, mbYes, mbClose>;

// A message box with the application's title; returns the modal result of the
// button (mrYes, mrOk...).
int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);
void ShowMessage(const String& Msg);
