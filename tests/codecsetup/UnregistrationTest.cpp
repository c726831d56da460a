// The un-registration program removes exactly ffdshow's keys, with everything
// below them, and ffdshow's registration; the viewer's graph then no longer finds
// the decoders, while the data decoder stays.
#include <gtest/gtest.h>

#include <string>

#include <media/BaseClasses.h>
#include <media/Com.h>
#include <media/FilterLookup.h>

#include "CodecInstall.h"

namespace {

using codectest::CodecInstall;
using codectest::Dump;
using codectest::DumpRegistry;

// The keys the un-registration deletes, as they appear in a dump.
const char* const kDeleted[] = {
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\GNU\\ffdshow",      "HKEY_LOCAL_MACHINE\\SOFTWARE\\GNU\\ffdshow_audio",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\GNU\\ffdshow_vfw",  "HKEY_CURRENT_USER\\SOFTWARE\\GNU\\ffdshow",
    "HKEY_CURRENT_USER\\SOFTWARE\\GNU\\ffdshow_audio", "HKEY_CURRENT_USER\\SOFTWARE\\GNU\\ffdshow_vfw",
};

Dump WithoutDeletedKeys(Dump dump) {
  for (const char* key : kDeleted)
    for (const auto& [path, value] : codectest::Below(dump, key)) dump.erase(path);
  return dump;
}

// Each of the viewer's three filters added by friendly name to a new graph.
std::string FiltersTheGraphFinds() {
  CoInitialize(nullptr);
  std::string found;
  {
    media::ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(graph.Receive())),
              S_OK);
    for (const char16_t* name : {codectest::VideoDecoder, codectest::AudioDecoder, codectest::DataDecoder}) {
      media::ComPtr<IBaseFilter> filter;
      const HRESULT hr = media::AddFilterByFriendlyName(graph.Get(), name, filter.Receive());
      found += hr == S_OK ? "found " : hr == S_FALSE ? "none " : "error ";
    }
  }
  CoUninitialize();
  return found;
}

TEST(Unregistration, RemovesExactlyFfdshowsKeysAndItsRegistration) {
  CodecInstall install;
  ASSERT_EQ(install.Run("Quenmoor").status, 0);
  EXPECT_EQ(FiltersTheGraphFinds(), "found found found ");

  // Neighbours that stay: a sibling whose name starts alike, other keys and
  // values under GNU; and something deeper below a deleted key, which goes.
  codectest::SetText(HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\GNU\\ffdshow_audio_raw", u"keep", u"1");
  codectest::SetText(HKEY_CURRENT_USER, u"\\SOFTWARE\\GNU\\other", u"keep", u"1");
  codectest::SetText(HKEY_CURRENT_USER, u"\\SOFTWARE\\GNU", u"keep", u"1");
  codectest::SetText(HKEY_CURRENT_USER, u"\\SOFTWARE\\GNU\\ffdshow_vfw\\default\\deeper\\deepest", u"go", u"1");
  codectest::SetText(HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\GNU\\ffdshow_vfw\\sub", u"go", u"1");
  const Dump before = DumpRegistry(u"SOFTWARE\\GNU");
  ASSERT_FALSE(codectest::Below(before, "HKEY_CURRENT_USER\\SOFTWARE\\GNU\\ffdshow_vfw\\default\\deeper").empty());

  const CodecInstall::Result run = install.Run("Tollbrack");
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(run.log.empty()) << run.log;
  const Dump after = DumpRegistry(u"SOFTWARE\\GNU");
  EXPECT_EQ(after, WithoutDeletedKeys(before));
  EXPECT_EQ(after.size(), 4u);  // GNU under each root, the sibling, other
  EXPECT_EQ(FiltersTheGraphFinds(), "none none found ");

  // Again, with nothing left to delete: nothing changes and nothing fails.
  const CodecInstall::Result again = install.Run("Tollbrack");
  EXPECT_EQ(again.status, 0) << again.log;
  EXPECT_EQ(DumpRegistry(u"SOFTWARE\\GNU"), after);
}

TEST(Unregistration, ElsewhereTheKeysGoButTheMissingLibraryIsReported) {
  CodecInstall install;
  ASSERT_EQ(install.Run("Quenmoor").status, 0);
  const CodecInstall::Result run = install.Run("Tollbrack", install.root());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.log.find("Tollbrack: the registration tool could not unregister \"" + install.root() +
                         "/ffdshow/ffdshow.ax\""),
            std::string::npos)
      << run.log;
  const Dump after = DumpRegistry(u"SOFTWARE\\GNU");
  EXPECT_EQ(after, WithoutDeletedKeys(after));
  EXPECT_FALSE(after.empty());
  // The base folder's own ffdshow stays registered.
  EXPECT_EQ(FiltersTheGraphFinds(), "found found found ");
}

}  // namespace
