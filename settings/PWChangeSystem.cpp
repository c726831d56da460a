// The viewer settings dialog's system page: the contact names and lamp colours,
// the recorder kind, the day-change hour and the speed source, loaded from and
// saved to [SYSTEM] of the viewer's settings file, and applied at once when
// saved: the player's picture layout, the main window's zoom buttons and repaint
// timer, the lamp panel, and the chart redrawn with the new speed source.
#include <rtl/DateTime.h>
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include "settings/SettingsMain.h"

#include "dialogs/SDDlg.h"
#include "settings/PWChange.h"
#include "settings/SettingsForms.h"
#include "shellcore/Globals.h"
#include "shellcore/ViewerIni.h"

namespace {

using viewerini::SectionSystem;

constexpr int ContactNameLimit = 8;

}  // namespace

void TPWChange::LoadFromIniFile() {
  try {
    TIniFile ini(apppaths::ViewerIni());
    TEdit* names[4] = {TxtSeten1, TxtSeten2, TxtSeten3, TxtSeten4};
    TLabel* on[4] = {LableSeten1On, LableSeten2On, LableSeten3On, LableSeten4On};
    TLabel* off[4] = {LableSeten1Off, LableSeten2Off, LableSeten3Off, LableSeten4Off};
    for (int i = 0; i < 4; ++i) {
      names[i]->Text = ini.ReadString(SectionSystem, viewerini::KeyLampName[i], UnicodeString());
      on[i]->Color =
          TColor(ini.ReadInteger(SectionSystem, viewerini::KeyLampOnColor[i], viewerini::DefaultLampOnColor));
      off[i]->Color =
          TColor(ini.ReadInteger(SectionSystem, viewerini::KeyLampOffColor[i], viewerini::DefaultLampOffColor));
    }
    const int screen = ini.ReadInteger(SectionSystem, viewerini::KeyScreen, 4);
    if (screen == 4) CmbMenuSet->ItemIndex = 1;
    if (screen == 2) CmbMenuSet->ItemIndex = 0;
    // The hour as a time of day; a text that is no hour 0 to 23 stops here.
    DateTimePicker1->Time = StrToTime(ini.ReadString(SectionSystem, viewerini::KeyTimeSet, u"0") + u":00:00");
    CmbSpeedShowSet->ItemIndex = ini.ReadInteger(SectionSystem, viewerini::KeyShowSpeedSet, 0) != 0 ? 1 : 0;
  } catch (const Exception& e) {
    settingsforms::LogFailure("TPWChange::LoadFromIniFile", e);
  }
}

void TPWChange::BtnSetClick(TObject*) {
  try {
    TEdit* names[4] = {TxtSeten1, TxtSeten2, TxtSeten3, TxtSeten4};
    for (TEdit* name : names) {
      if (name->Text().Length() > ContactNameLimit) {
        SDDlg->ShowMsg(MsgContactNameTooLong);
        name->SetFocus();
        return;
      }
    }
    const UnicodeString folder = apppaths::Icon();
    if (!DirectoryExists(folder) && !CreateDir(folder)) {
      SDDlg->ShowMsg(MsgCopyFailed);
      return;
    }
    TIniFile ini(apppaths::ViewerIni(), viewerini::TextRule);
    TLabel* on[4] = {LableSeten1On, LableSeten2On, LableSeten3On, LableSeten4On};
    TLabel* off[4] = {LableSeten1Off, LableSeten2Off, LableSeten3Off, LableSeten4Off};
    try {
      for (int i = 0; i < 4; ++i) {
        ini.WriteString(SectionSystem, viewerini::KeyLampName[i], names[i]->Text);
        ini.WriteString(SectionSystem, viewerini::KeyLampOnColor[i], IntToStr(static_cast<int>(on[i]->Color)));
        ini.WriteString(SectionSystem, viewerini::KeyLampOffColor[i], IntToStr(static_cast<int>(off[i]->Color)));
      }
      // The recorder kind: applied, then written.
      const bool twoCameras = CmbMenuSet->ItemIndex == 0;
      settingsmain::ShowChanel(twoCameras ? 2 : 4);
      settingsmain::SetScreenMode(twoCameras);
      ini.WriteInteger(SectionSystem, viewerini::KeyScreen, twoCameras ? 2 : 4);
      ini.WriteInteger(SectionSystem, viewerini::KeyTimeSet, HourOf(DateTimePicker1->Time));
      // The lamp panel and the chart read the file, so each follows its keys.
      settingsmain::ReloadLampSettings();
      ini.WriteInteger(SectionSystem, viewerini::KeyShowSpeedSet, CmbSpeedShowSet->ItemIndex == 1 ? 1 : 0);
    } catch (const EIniFileException& e) {
      settingsforms::ReportWriteFailure("TPWChange::BtnSetClick", e);
      return;
    }
    // The chart back to its start-up axes, then redrawn with the speed source
    // just written.
    // (unless a load is under way: its answer redraws).
    settingsmain::RedrawChartFromStart();
    Hide();
  } catch (const Exception& e) {
    settingsforms::LogFailure("TPWChange::BtnSetClick", e);
  }
}
