// Component objects: GUID text, BSTR and VARIANT, object creation and interfaces.
#include <gtest/gtest.h>

#include <media/BaseClasses.h>
#include <media/DShow.h>

using media::ComObjectBase;

TEST(Com, GuidRegistryForm) {
  EXPECT_EQ(GuidToString(IID_IBaseFilter), "{56A86895-0AD4-11CE-B03A-0020AF0BA770}");
  EXPECT_EQ(GuidToString(MEDIATYPE_Video), "{73646976-0000-0010-8000-00AA00389B71}");
  OLECHAR buf[39];
  // StringFromGUID2 returns the number of characters written, the terminating null included. The
  // registry form has 38 visible characters, so a 39-unit buffer gives 39 and a 38-unit buffer,
  // one short, gives 0.
  EXPECT_EQ(StringFromGUID2(CLSID_FilterGraph, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
  EXPECT_EQ(StringFromGUID2(CLSID_FilterGraph, buf, 38), 0);

  CLSID g{};
  // Parsing accepts lower-case hex digits and yields the same GUID as the upper-case constant.
  EXPECT_EQ(CLSIDFromString(u"{56a86895-0ad4-11ce-b03a-0020af0ba770}", &g), S_OK);
  EXPECT_EQ(g, IID_IBaseFilter);
  // Each rejected string breaks one rule: it is empty, lacks braces, is one hex digit short, has a
  // non-hex digit, has a wrong separator, or has characters after the closing brace. The failure
  // message narrows each UTF-16 unit to a char, which reads correctly only for ASCII text.
  for (const char16_t* bad : {u"", u"56A86895-0AD4-11CE-B03A-0020AF0BA770", u"{56A86895-0AD4-11CE-B03A-0020AF0BA77}",
                              u"{56A86895-0AD4-11CE-B03A-0020AF0BA77G}", u"{56A86895+0AD4-11CE-B03A-0020AF0BA770}",
                              u"{56A86895-0AD4-11CE-B03A-0020AF0BA770}x"})
    EXPECT_EQ(CLSIDFromString(bad, &g), CO_E_CLASSSTRING)
        << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
}

TEST(Com, FourCCSubtypes) {
  // FourCC codes map to subtypes and back. WAVE_FORMAT_PCM, an audio format tag, maps to the PCM
  // subtype the same way.
  EXPECT_EQ(MediaSubtypeFromFourCC(MAKEFOURCC('H', '2', '6', '4')), MEDIASUBTYPE_H264);
  EXPECT_EQ(MediaSubtypeFromFourCC(WAVE_FORMAT_PCM), MEDIASUBTYPE_PCM);
  EXPECT_EQ(FourCCFromMediaSubtype(MEDIASUBTYPE_I420), MAKEFOURCC('I', '4', '2', '0'));
  // The reverse mapping gives 0 for a subtype such as RGB32 that has no code.
  EXPECT_EQ(FourCCFromMediaSubtype(MEDIASUBTYPE_RGB32), 0u);
}

TEST(Com, BstrAndVariant) {
  // The text is 21 UTF-16 units. SysStringLen counts units without the terminator, and s[21]
  // checks the null stored after them.
  BSTR s = SysAllocString(u"ffdshow Video Decoder");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 21u);
  EXPECT_EQ(s[21], 0);
  // Clearing a VT_BSTR variant frees its string and resets vt, so s is not freed again afterwards.
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  v.vt = VT_BSTR;
  v.bstrVal = s;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  // With a null source, room for 3 units is still allocated, and the reported length is 3.
  BSTR e = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(SysStringLen(e), 3u);
  SysFreeString(e);
  // Freeing null is accepted, and allocating from null returns null.
  SysFreeString(nullptr);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(Com, InitialisationCountsPerThread) {
  // Initialisation is counted per thread. The second call gives S_FALSE, each call still needs its
  // own CoUninitialize, and after both a fresh CoInitializeEx gives S_OK again.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

TEST(Com, CreatesGraphWithItsInterfaces) {
  // The live object count is recorded so the end of the test can check that every reference was
  // released and the graph destroyed.
  long before = ComObjectBase::LiveObjects();
  IGraphBuilder* g = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&g)),
            S_OK);
  ASSERT_NE(g, nullptr);
  // Every interface pointer returned holds a reference, so each one is released at once to keep
  // the final count exact.
  for (const IID* iid : {&IID_IUnknown, &IID_IFilterGraph, &IID_IMediaControl, &IID_IMediaSeeking, &IID_IMediaPosition,
                         &IID_IMediaEvent, &IID_IMediaEventEx, &IID_IBasicVideo, &IID_IBasicAudio, &IID_IVideoWindow}) {
    IUnknown* p = nullptr;
    EXPECT_EQ(g->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK) << GuidToString(*iid);
    if (p) p->Release();
  }
  // p starts as a non-null sentinel so the test sees a failed QueryInterface write null to the out
  // pointer.
  IUnknown* p = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(g->QueryInterface(IID_IPin, reinterpret_cast<void**>(&p)), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  // Without a source there is nothing to seek.
  IMediaSeeking* ms = nullptr;
  // ms is used without a check because the loop above already required IMediaSeeking to succeed.
  g->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&ms));
  LONGLONG d = 0;
  EXPECT_EQ(ms->GetDuration(&d), E_NOTIMPL);
  ms->Release();
  // Release returns the new reference count. Zero means this was the last reference, which the
  // live object count then confirms.
  EXPECT_EQ(g->Release(), 0u);
  EXPECT_EQ(ComObjectBase::LiveObjects(), before);
}

TEST(Com, CreationFailures) {
  // The non-null sentinel shows that a failed creation clears the out pointer.
  IUnknown* p = reinterpret_cast<IUnknown*>(1);
  const CLSID unknown = MakeGuid("11111111-2222-3333-4444-555555555555");
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&p)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  // Any non-null outer unknown asks for aggregation, which the graph refuses. Here the address of
  // p serves only as a non-null pointer.
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, reinterpret_cast<IUnknown*>(&p), CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&p)),
            CLASS_E_NOAGGREGATION);
  // A null out pointer is rejected with E_POINTER.
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST(Com, StockFiltersHaveTheirPins) {
  // Each case lists the pin names a filter must enumerate, in order.
  struct Case {
    CLSID clsid;
    std::vector<std::u16string> pins;
  };
  const Case cases[] = {
      {CLSID_AVIDec, {u"XForm In", u"XForm Out"}},
      {CLSID_Colour, {u"Input", u"XForm Out"}},
      {CLSID_InfTee, {u"Input", u"Output1"}},
      {CLSID_VideoMixingRenderer9, {u"VMR Input0"}},
      {CLSID_DSoundRender, {u"Audio Input pin (rendered)"}},
  };
  for (const Case& c : cases) {
    IBaseFilter* f = nullptr;
    ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f)),
              S_OK);
    IEnumPins* e = nullptr;
    ASSERT_EQ(f->EnumPins(&e), S_OK);
    std::vector<std::u16string> names;
    IPin* pin = nullptr;
    ULONG got = 0;
    // Next hands out each pin with a reference, and QueryPinInfo adds one to the owning filter in
    // pFilter. Both are released each round, or the filter's final Release would not return 0.
    while (e->Next(1, &pin, &got) == S_OK) {
      PIN_INFO info;
      pin->QueryPinInfo(&info);
      names.push_back(info.achName);
      info.pFilter->Release();
      pin->Release();
    }
    e->Release();
    EXPECT_EQ(names, c.pins) << GuidToString(c.clsid);
    EXPECT_EQ(f->Release(), 0u);
  }
}
