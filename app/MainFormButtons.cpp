// The main window's buttons: the transport and zoom buttons by their tags,
// their captions and pictures, and enabling them together.
#include "app/MainForm.h"

#include <initializer_list>

#include <rtl/SysUtils.h>
#include <vcl/Graphics.h>

// Maps the tag numbers of the transport buttons (1..7) and the zoom buttons (8..12) to their
// controls. Any other tag gives nullptr, so the loops over 1..12 in InitButtons and BuildControls
// never get null.
TImage* TMainForm::TaggedButton(int tag) const {
  switch (tag) {
    case 1: return ImageComaPre;
    case 2: return ImagePlay;
    case 3: return ImageComaNext;
    case 4: return ImageStop;
    case 5: return ImageSpeedDown;
    case 6: return ImageSpeedNone;
    case 7: return ImageSpeedUp;
    case 8: return ImageZoom1;
    case 9: return ImageZoom2;
    case 10: return ImageZoom3;
    case 11: return ImageZoom4;
    case 12: return ImageZoom0;
    default: return nullptr;
  }
}

// A picture is loaded for each tagged button from the resource named BTN_A_ plus its tag, so tag 8
// loads BTN_A_8 into ImageZoom1. A resource that cannot be loaded raises, and FormCreate logs that
// and ends the application.
void TMainForm::InitButtons() {
  Font->Color = CreamColor;
  LabelComaPre->Caption = u"コマ戻し";
  LabelPlay->Caption = u"再生/一時停止";
  LabelComaNext->Caption = u"コマ送り";
  LabelStop->Caption = u"停止";
  LabelSpeedDown->Caption = u"スロー再生";
  LabelSpeedUp->Caption = u"スピード再生";
  LabelZoom->Caption = u"画面拡大";
  LabelIcon_1->Caption = u"運転診断";
  LabelIcon_2->Caption = u"KYT\nシート";
  LabelIcon_3->Caption = u"静止画\n保存";
  LabelIcon_4->Caption = u"AVI ファイル\n変換";
  LabelIcon_5->Caption = u"ビューア\n設定";
  LabelIcon_6->Caption = u"本体設定";
  LabelIcon_7->Caption = u"ファイルを\n検索";
  LabelIcon_8->Caption = u"ファイルを\nコピー";
  LabelIcon_9->Caption = u"ファイルを\n削除";
  LabelIcon_10->Caption = u"ファイルを\n開く";
  for (int tag = 1; tag <= 12; ++tag) {
    TJPEGImage picture;
    picture.LoadFromResourceName(HInstance, UnicodeString("BTN_A_") + IntToStr(tag));
    TaggedButton(tag)->Picture->Assign(&picture);
  }
  Caption = "Tarnwick";
}

// ImagePrint, ImageTime and ImageFolderSel are not in this list and keep their state. ImageZoom3
// and ImageZoom4 are handled below.
void TMainForm::EnableButtons(bool on) {
  for (TControl* c : std::initializer_list<TControl*>{ImageDel, ImageDL, ImageTrack, ImageScreenShot, Image2Screen,
                                                      Image4Screen, ImageFind, ImagePassword, ImageComaPre, ImagePlay,
                                                      ImageComaNext, ImageStop, ImageSpeedDown, ImageSpeedNone,
                                                      ImageSpeedUp, ImageZoom0, ImageZoom1, ImageZoom2})
    c->Enabled = on;
  // The third and fourth cameras exist only on a four-camera recorder.
  ImageZoom3->Enabled = on && FScreenMode != 1;
  // A FScreenMode of 0 (settings not read) or 2 enables these buttons like the rest. Only 1 keeps
  // them off even when on is true.
  ImageZoom4->Enabled = on && FScreenMode != 1;
}
