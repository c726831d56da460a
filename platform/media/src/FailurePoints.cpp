// Failure points armed by tests (see <media/FailurePoints.h>).
#include <media/FailurePoints.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace media::failpoints {
namespace {

// Holds all armed failures and hooks, guarded by lock; S_OK in any field or map means that point
// is disarmed.
struct Points {
  std::mutex lock;
  HRESULT coInitialize = S_OK;
  HRESULT setNotifyWindow = S_OK;
  std::map<std::u16string, HRESULT> create;  // by GUID text
  std::map<std::u16string, HRESULT> add;     // by filter name
  std::function<void(HoldPoint)> hold;
  SoundHook sound;
};

// Lets the library skip the lock while nothing is armed.
std::atomic<bool> g_armed{false};

Points& P() {
  static Points p;
  return p;
}

// Every setter arms, even when it disarms with S_OK; only ClearFailures turns the fast path back
// off.
void Arm() { g_armed = true; }

std::u16string Key(REFCLSID clsid) {
  // Zero-filled 40 slots hold the 39 that StringFromGUID2 needs, so the key is the braced
  // upper-case GUID text.
  char16_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  return text;
}

void SetOrErase(std::map<std::u16string, HRESULT>& map, const std::u16string& key, HRESULT hr) {
  // Setting S_OK removes the entry, so Find reports S_OK for it again.
  if (hr == S_OK)
    map.erase(key);
  else
    map[key] = hr;
}

// A key that was never armed, or was disarmed, yields S_OK.
HRESULT Find(const std::map<std::u16string, HRESULT>& map, const std::u16string& key) {
  auto it = map.find(key);
  return it == map.end() ? S_OK : it->second;
}

}  // namespace

void FailCoInitialize(HRESULT hr) {
  std::lock_guard<std::mutex> lk(P().lock);
  P().coInitialize = hr;
  Arm();
}

void FailCreate(REFCLSID clsid, HRESULT hr) {
  std::lock_guard<std::mutex> lk(P().lock);
  SetOrErase(P().create, Key(clsid), hr);
  Arm();
}

void FailAddFilter(const char16_t* name, HRESULT hr) {
  std::lock_guard<std::mutex> lk(P().lock);
  // A null name is stored under the empty string, matching the lookup in AddFilterResult.
  SetOrErase(P().add, name ? name : u"", hr);
  Arm();
}

void FailSetNotifyWindow(HRESULT hr) {
  std::lock_guard<std::mutex> lk(P().lock);
  P().setNotifyWindow = hr;
  Arm();
}

void SetHoldHook(std::function<void(HoldPoint)> hook) {
  std::lock_guard<std::mutex> lk(P().lock);
  P().hold = std::move(hook);
  Arm();
}

void SetSoundHook(SoundHook hook) {
  std::lock_guard<std::mutex> lk(P().lock);
  P().sound = std::move(hook);
  Arm();
}

void ClearFailures() {
  std::lock_guard<std::mutex> lk(P().lock);
  P().coInitialize = S_OK;
  P().setNotifyWindow = S_OK;
  P().create.clear();
  P().add.clear();
  // Hooks are dropped here, but a copy already taken by PassHoldPoint or SoundCallResult still
  // runs to completion.
  P().hold = nullptr;
  P().sound = nullptr;
  g_armed = false;
}

HRESULT CoInitializeResult() {
  // With nothing armed the lock is skipped and the call succeeds.
  if (!g_armed) return S_OK;
  std::lock_guard<std::mutex> lk(P().lock);
  return P().coInitialize;
}

HRESULT CreateResult(REFCLSID clsid) {
  if (!g_armed) return S_OK;
  std::lock_guard<std::mutex> lk(P().lock);
  // A CLSID is looked up by the same text that Key produced when it was armed.
  return Find(P().create, Key(clsid));
}

HRESULT AddFilterResult(const char16_t* name) {
  if (!g_armed) return S_OK;
  std::lock_guard<std::mutex> lk(P().lock);
  return Find(P().add, name ? name : u"");
}

HRESULT SetNotifyWindowResult() {
  if (!g_armed) return S_OK;
  std::lock_guard<std::mutex> lk(P().lock);
  return P().setNotifyWindow;
}

void PassHoldPoint(HoldPoint point) {
  if (!g_armed) return;
  std::function<void(HoldPoint)> hold;
  {
    std::lock_guard<std::mutex> lk(P().lock);
    hold = P().hold;
  }
  // Outside the lock: the hook may wait for the test, which arms and clears.
  if (hold) hold(point);
}

int SoundCallResult(SoundCall call, const uint8_t* data, size_t size) {
  // Returns 0 when no sound hook is set.
  if (!g_armed) return 0;
  SoundHook sound;
  {
    std::lock_guard<std::mutex> lk(P().lock);
    sound = P().sound;
  }
  // Outside the lock, as a hold point's hook: it may stall.
  return sound ? sound(call, data, size) : 0;
}

}  // namespace media::failpoints
