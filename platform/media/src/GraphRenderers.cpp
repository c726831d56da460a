// The filter graph manager: the video and audio renderers' control interfaces,
// forwarded to the first filter in the graph that has them.
#include "FilterGraph.h"

namespace media::detail {

// Looks the interface up with Find and returns the result of the call, or E_NOINTERFACE when there
// is no target. It returns from the enclosing method, and do/while(0) lets it stand as one
// statement after an if. The lookup is repeated on every call, so no target is cached in the
// graph.
#define FORWARD(I, iid, call)          \
  do {                                 \
    auto target = Find<I>(iid);        \
    if (!target) return E_NOINTERFACE; \
    return target->call;               \
  } while (0)

// Video properties go to the target as given; output pointers are not checked here, so any null
// check is the target's.
HRESULT FilterGraph::get_AvgTimePerFrame(REFTIME* t) { FORWARD(IBasicVideo, IID_IBasicVideo, get_AvgTimePerFrame(t)); }
HRESULT FilterGraph::get_BitRate(long* r) { FORWARD(IBasicVideo, IID_IBasicVideo, get_BitRate(r)); }
HRESULT FilterGraph::get_BitErrorRate(long* r) { FORWARD(IBasicVideo, IID_IBasicVideo, get_BitErrorRate(r)); }
HRESULT FilterGraph::get_VideoWidth(long* w) { FORWARD(IBasicVideo, IID_IBasicVideo, get_VideoWidth(w)); }
HRESULT FilterGraph::get_VideoHeight(long* h) { FORWARD(IBasicVideo, IID_IBasicVideo, get_VideoHeight(h)); }

// Rectangles pass through in left, top, width, height order without validation; the target decides
// what is in range.
HRESULT FilterGraph::SetSourcePosition(long l, long t, long w, long h) {
  FORWARD(IBasicVideo, IID_IBasicVideo, SetSourcePosition(l, t, w, h));
}

HRESULT FilterGraph::GetSourcePosition(long* l, long* t, long* w, long* h) {
  FORWARD(IBasicVideo, IID_IBasicVideo, GetSourcePosition(l, t, w, h));
}

// Resetting to the default rectangle is entirely the target's work.
HRESULT FilterGraph::SetDefaultSourcePosition() { FORWARD(IBasicVideo, IID_IBasicVideo, SetDefaultSourcePosition()); }

HRESULT FilterGraph::SetDestinationPosition(long l, long t, long w, long h) {
  FORWARD(IBasicVideo, IID_IBasicVideo, SetDestinationPosition(l, t, w, h));
}

HRESULT FilterGraph::GetDestinationPosition(long* l, long* t, long* w, long* h) {
  FORWARD(IBasicVideo, IID_IBasicVideo, GetDestinationPosition(l, t, w, h));
}

HRESULT FilterGraph::SetDefaultDestinationPosition() {
  FORWARD(IBasicVideo, IID_IBasicVideo, SetDefaultDestinationPosition());
}

HRESULT FilterGraph::GetVideoSize(long* w, long* h) { FORWARD(IBasicVideo, IID_IBasicVideo, GetVideoSize(w, h)); }

// The size and buffer pointers are handed over as they are; the graph allocates nothing for the
// image.
HRESULT FilterGraph::GetCurrentImage(long* size, long* dib) {
  FORWARD(IBasicVideo, IID_IBasicVideo, GetCurrentImage(size, dib));
}

// These return the target's S_OK or S_FALSE; with no target they fail with E_NOINTERFACE rather
// than give a default answer.
HRESULT FilterGraph::IsUsingDefaultSource() { FORWARD(IBasicVideo, IID_IBasicVideo, IsUsingDefaultSource()); }

HRESULT FilterGraph::IsUsingDefaultDestination() { FORWARD(IBasicVideo, IID_IBasicVideo, IsUsingDefaultDestination()); }

// Unlike FORWARD, the audio calls return E_NOTIMPL, not E_NOINTERFACE, when no filter answers
// IBasicAudio.
HRESULT FilterGraph::put_Volume(long v) {
  auto a = Find<IBasicAudio>(IID_IBasicAudio);
  return a ? a->put_Volume(v) : E_NOTIMPL;
}

HRESULT FilterGraph::get_Volume(long* v) {
  auto a = Find<IBasicAudio>(IID_IBasicAudio);
  return a ? a->get_Volume(v) : E_NOTIMPL;
}

// Balance follows the same rule as volume: E_NOTIMPL when there is no audio target.
HRESULT FilterGraph::put_Balance(long b) {
  auto a = Find<IBasicAudio>(IID_IBasicAudio);
  return a ? a->put_Balance(b) : E_NOTIMPL;
}

HRESULT FilterGraph::get_Balance(long* b) {
  auto a = Find<IBasicAudio>(IID_IBasicAudio);
  return a ? a->get_Balance(b) : E_NOTIMPL;
}

// Window properties go to the video window target; the caption string is passed on unchanged.
HRESULT FilterGraph::put_Caption(BSTR c) { FORWARD(IVideoWindow, IID_IVideoWindow, put_Caption(c)); }
HRESULT FilterGraph::put_WindowStyle(long s) { FORWARD(IVideoWindow, IID_IVideoWindow, put_WindowStyle(s)); }
HRESULT FilterGraph::get_WindowStyle(long* s) { FORWARD(IVideoWindow, IID_IVideoWindow, get_WindowStyle(s)); }
HRESULT FilterGraph::put_AutoShow(long a) { FORWARD(IVideoWindow, IID_IVideoWindow, put_AutoShow(a)); }
HRESULT FilterGraph::get_AutoShow(long* a) { FORWARD(IVideoWindow, IID_IVideoWindow, get_AutoShow(a)); }
HRESULT FilterGraph::put_Visible(long v) { FORWARD(IVideoWindow, IID_IVideoWindow, put_Visible(v)); }
HRESULT FilterGraph::get_Visible(long* v) { FORWARD(IVideoWindow, IID_IVideoWindow, get_Visible(v)); }
HRESULT FilterGraph::put_Left(long v) { FORWARD(IVideoWindow, IID_IVideoWindow, put_Left(v)); }
HRESULT FilterGraph::get_Left(long* v) { FORWARD(IVideoWindow, IID_IVideoWindow, get_Left(v)); }
HRESULT FilterGraph::put_Top(long v) { FORWARD(IVideoWindow, IID_IVideoWindow, put_Top(v)); }
HRESULT FilterGraph::get_Top(long* v) { FORWARD(IVideoWindow, IID_IVideoWindow, get_Top(v)); }
HRESULT FilterGraph::put_Width(long v) { FORWARD(IVideoWindow, IID_IVideoWindow, put_Width(v)); }
HRESULT FilterGraph::get_Width(long* v) { FORWARD(IVideoWindow, IID_IVideoWindow, get_Width(v)); }
HRESULT FilterGraph::put_Height(long v) { FORWARD(IVideoWindow, IID_IVideoWindow, put_Height(v)); }
HRESULT FilterGraph::get_Height(long* v) { FORWARD(IVideoWindow, IID_IVideoWindow, get_Height(v)); }
// Owner and message-drain handles pass through unchanged in both directions.
HRESULT FilterGraph::put_Owner(OAHWND o) { FORWARD(IVideoWindow, IID_IVideoWindow, put_Owner(o)); }
HRESULT FilterGraph::get_Owner(OAHWND* o) { FORWARD(IVideoWindow, IID_IVideoWindow, get_Owner(o)); }
HRESULT FilterGraph::put_MessageDrain(OAHWND d) { FORWARD(IVideoWindow, IID_IVideoWindow, put_MessageDrain(d)); }
HRESULT FilterGraph::get_MessageDrain(OAHWND* d) { FORWARD(IVideoWindow, IID_IVideoWindow, get_MessageDrain(d)); }

// Same left, top, width, height order as the video rectangles, with no checks in the graph.
HRESULT FilterGraph::SetWindowPosition(long l, long t, long w, long h) {
  FORWARD(IVideoWindow, IID_IVideoWindow, SetWindowPosition(l, t, w, h));
}

HRESULT FilterGraph::GetWindowPosition(long* l, long* t, long* w, long* h) {
  FORWARD(IVideoWindow, IID_IVideoWindow, GetWindowPosition(l, t, w, h));
}

// The border colour passes through as a long; its meaning is the target's.
HRESULT FilterGraph::put_BorderColor(long c) { FORWARD(IVideoWindow, IID_IVideoWindow, put_BorderColor(c)); }
HRESULT FilterGraph::get_BorderColor(long* c) { FORWARD(IVideoWindow, IID_IVideoWindow, get_BorderColor(c)); }

#undef FORWARD

}  // namespace media::detail
