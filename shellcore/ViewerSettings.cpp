#include "shellcore/ViewerSettings.h"

#include <rtl/Classes.h>
#include <rtl/SysUtils.h>
#include <win/Handles.h>
#include <win/Install.h>

#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

namespace {

// Stored values that stand for the installation's default password. Different
// readers of the same keys once knew different ones, which locked users out; every
// reader takes each of them.
const char* const DefaultPasswordMarkers[] = {"HuvrExysJmia", "BmxqZqbdCnqh", "PassNoneNone"};

AnsiString ApplyKey(const AnsiString& in, bool scramble) {
  AnsiString key = InstallPasswordScrambleKey();
  if (key.IsEmpty()) throw Exception(UnicodeString(u"The password scrambling key is empty"));
  std::string out = in.str();
  const std::string& k = key.str();
  for (size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<unsigned char>(out[i]);
    auto kb = static_cast<unsigned char>(k[i % k.size()]);
    out[i] = static_cast<char>(scramble ? static_cast<unsigned char>((kb ^ b) + 0x30)
                                        : static_cast<unsigned char>((b - 0x30) ^ kb));
  }
  return AnsiString(out);
}

// The bytes before the first zero byte.
AnsiString UpToZero(const std::string& bytes) { return AnsiString(bytes.substr(0, bytes.find('\0'))); }

}  // namespace

AnsiString ScramblePassword(const AnsiString& plain) {
  try {
    return ApplyKey(plain, true);
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  } catch (...) {
  }
  return AnsiString();
}

AnsiString UnscramblePassword(const AnsiString& stored) {
  try {
    return ApplyKey(stored, false);
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  } catch (...) {
  }
  return AnsiString();
}

bool IsDefaultPasswordMarker(const AnsiString& stored) {
  for (const char* marker : DefaultPasswordMarkers)
    if (stored == AnsiString(marker)) return true;
  return false;
}

AnsiString ReadStoredPasswordText(TCustomIniFile& ini, const UnicodeString& key) {
  TMemoryStream stream;
  ini.ReadBinaryStream(viewerini::SectionSystem, key, stream);
  if (stream.Size() <= 0) return AnsiString();
  return UpToZero(std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())));
}

AnsiString ReadStoredPassword(TCustomIniFile& ini, const UnicodeString& key) {
  AnsiString stored = ReadStoredPasswordText(ini, key);
  if (IsDefaultPasswordMarker(stored)) return InstallDefaultPassword();
  return UnscramblePassword(stored);
}

void WriteStoredPassword(TCustomIniFile& ini, const UnicodeString& key, const AnsiString& plain) {
  AnsiString stored = UpToZero(ScramblePassword(plain).str());
  TMemoryStream stream;
  if (stored.Length() > 0) stream.Write(stored.data(), stored.Length());
  stream.SetPosition(0);
  ini.WriteBinaryStream(viewerini::SectionSystem, key, stream);
}

const AnsiString UnreadablePassword(std::string(1, '\0'));

namespace {

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// What is wrong with a text that is no settings file.
UnicodeString DamageText(const UnicodeString& fileName, int line) {
  if (line < 0) return fileName + u" が壊れています（セクションがありません）";
  return fileName + u" が壊れています（" + IntToStr(line) + u"行目）";
}

UnicodeString ValueText(const UnicodeString& fileName, const UnicodeString& key, const char16_t* what) {
  return fileName + u" の [" + viewerini::SectionSystem + u"] " + key + what;
}

bool Undecoded(const UnicodeString& name) { return name.str().find(u'\uFFFD') != std::u16string::npos; }

// The first section name, or key name of [SYSTEM], that holds a byte the file's
// encoding does not decode ("[name]" or "[SYSTEM] name"), "" when there is none:
// no one typed it, and the byte may have been a letter of [SYSTEM], p_m or p_k.
// Names a person types, unknown ones included, decode.
UnicodeString UndecodedName(TIniFile& ini) {
  TStringList sections;
  ini.ReadSections(&sections);
  for (int i = 0; i < sections.Count(); ++i)
    if (Undecoded(sections[i])) return u"[" + sections[i] + u"]";
  TStringList keys;
  ini.ReadSection(viewerini::SectionSystem, &keys);
  for (int i = 0; i < keys.Count(); ++i)
    if (Undecoded(keys[i])) return UnicodeString(u"[") + viewerini::SectionSystem + u"] " + keys[i];
  return UnicodeString();
}

}  // namespace

TStoredPassword ReadPasswordSetting(const UnicodeString& iniFileName, const UnicodeString& key) {
  TStoredPassword result;
  result.State = TPasswordState::Unreadable;
  try {
    // A file in the way that cannot be read, or one that is no settings text
    // (cut inside a line, emptied, doubled sections or keys), holds no answer.
    TIniFile ini(iniFileName);
    if (const int line = ini.DamagedLine()) {
      result.Problem = DamageText(iniFileName, line);
      return result;
    }
    if (const UnicodeString name = UndecodedName(ini); !name.IsEmpty()) {
      result.Problem = iniFileName + u" が壊れています（" + name + u" に読めない文字があります）";
      return result;
    }
    // The program ends every line it writes: a value on a last line without
    // its end may have lost its end (or all of it).
    if (ini.ValueUnended(viewerini::SectionSystem, key)) {
      result.Problem = ValueText(iniFileName, key, u" が途中で切れています（最後の行に改行がありません）");
      return result;
    }
    const std::u16string text = ini.ReadString(viewerini::SectionSystem, key, UnicodeString()).str();
    if (text.empty()) {
      result.State = TPasswordState::None;
      return result;
    }
    // Hexadecimal digits, two for each byte (an odd last digit is ignored), and
    // the first byte begins a password.
    bool hex = true;
    for (size_t i = 0; i < text.size(); ++i) hex = hex && IsHexDigit(text[i]);
    AnsiString stored = hex ? ReadStoredPasswordText(ini, key) : AnsiString();
    if (stored.IsEmpty()) {
      result.Problem = ValueText(iniFileName, key, u" が壊れています");
      return result;
    }
    AnsiString plain;
    if (IsDefaultPasswordMarker(stored)) {
      plain = InstallDefaultPassword();
    } else {
      InstallPasswordScrambleKey();  // raises the installation's own error
      plain = UnscramblePassword(stored);
    }
    if (plain.IsEmpty()) {
      result.Problem = ValueText(iniFileName, key, u" をパスワードに戻せません");
      return result;
    }
    result.State = TPasswordState::Set;
    result.Plain = plain;
  } catch (const Exception& e) {
    result.Problem = e.Message;
  }
  return result;
}

AnsiString ExpectedStartupPassword() {
  const UnicodeString file = apppaths::ViewerIni();
  TStoredPassword stored = ReadPasswordSetting(file, viewerini::KeyStartupPassword);
  if (stored.State == TPasswordState::Unreadable)
    throw Exception(UnicodeString(u"起動パスワードを読み込めないため、ビューワを起動できません：") + stored.Problem);
  // The running viewer writes this file, and a write ends every line: a cut
  // administrator password would then read as a shorter one.
  const TStoredPassword admin = ReadPasswordSetting(file, viewerini::KeyAdminPassword);
  if (admin.State == TPasswordState::Unreadable &&
      TIniFile(file).ValueUnended(viewerini::SectionSystem, viewerini::KeyAdminPassword))
    throw Exception(UnicodeString(u"管理者パスワードを読み込めないため、ビューワを起動できません：") + admin.Problem);
  return stored.Plain;
}

AnsiString GuardPassword(const TStoredPassword& stored) {
  switch (stored.State) {
    case TPasswordState::None: return AnsiString();
    case TPasswordState::Set: return stored.Plain;
    case TPasswordState::Unreadable: break;
  }
  return UnreadablePassword;
}

bool PasswordsEqual(const AnsiString& typed, const AnsiString& expected) {
  if (expected == UnreadablePassword) return false;
  return typed.str() == expected.str();
}

void CheckPasswordStorable(const AnsiString& plain) {
  if (plain.IsEmpty()) return;
  const std::string stored = ScramblePassword(plain).str();
  if (stored.size() != plain.str().size() || stored.find('\0') != std::string::npos)
    throw Exception(UnicodeString(u"The password cannot be stored: it holds a character the stored form cannot keep"));
}

void ReportUnreadablePassword(const UnicodeString& key) {
  const UnicodeString file = apppaths::ViewerIni();
  TStoredPassword stored = ReadPasswordSetting(file, key);
  if (stored.State != TPasswordState::Unreadable) stored.Problem = file + u" を読み込めませんでした";
  const UnicodeString what = key == viewerini::KeyStartupPassword ? u"起動パスワード" : u"管理者パスワード";
  const UnicodeString text = what + u"を確かめられないため、入力を受け付けません：" + stored.Problem;
  MessageBox(nullptr, text, UnicodeString(u"エラー"), MB_OK | MB_ICONERROR);
  MyLogModule->ErrorLog(AnsiString(text));
}

void LoadViewerIni(AnsiString& password, int& screenMode) {
  try {
    TIniFile ini(apppaths::ViewerIni());
    int screen = ini.ReadInteger(viewerini::SectionSystem, viewerini::KeyScreen, 4);
    screenMode = screen == 2 ? 1 : 2;
    TStoredPassword stored = ReadPasswordSetting(apppaths::ViewerIni(), viewerini::KeyStartupPassword);
    if (stored.State == TPasswordState::Unreadable) MyLogModule->ErrorLog(AnsiString(stored.Problem));
    password = GuardPassword(stored);
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}

void SaveViewerIni(const AnsiString& password) {
  if (!DirectoryExists(apppaths::Icon())) throw EIniFileException(apppaths::ViewerIni() + u" に書き込めません");
  CheckPasswordStorable(password);
  TIniFile ini(apppaths::ViewerIni(), viewerini::TextRule);
  WriteStoredPassword(ini, viewerini::KeyStartupPassword, password);
  ini.WriteString(viewerini::SectionVersion, viewerini::KeyVersion, ViewerVersion);
}

void SaveViewerVersion() {
  try {
    if (!DirectoryExists(apppaths::Icon())) return;
    TIniFile ini(apppaths::ViewerIni(), viewerini::TextRule);
    ini.WriteString(viewerini::SectionVersion, viewerini::KeyVersion, ViewerVersion);
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}
