// The windowless renderer draws into a panel of the forms layer: the picture on
// show, scaled into the destination rectangle, over the border colour.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <vcl/Controls.h>
#include <vcl/ExtCtrls.h>

#include <media/BaseClasses.h>
#include <media/DShow.h>

#include "TestFilters.h"

using media::ComPtr;

namespace {

// Cues a ten-frame test source into a windowless Video Mixing Renderer 9 clipped to an 80 x 60
// panel, then grabs the panel's widget and checks its pixels: the border colour outside the
// destination rectangle and the shown frame's colour inside it. At masks off the alpha byte, so a
// pixel compares as 0xRRGGBB.
QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

TEST(Panel, WindowlessRendererPaintsIntoItsClippingWindow) {
  TPanel panel(nullptr);
  panel.SetBounds(0, 0, 80, 60);
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(graph.Receive())),
            S_OK);
  auto source = ComPtr<IBaseFilter>::Attach(new mediatest::FrameSource(10));
  ComPtr<IBaseFilter> vmr;
  ASSERT_EQ(CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(vmr.Receive())),
            S_OK);
  auto config = vmr.As<IVMRFilterConfig9>(IID_IVMRFilterConfig9);
  // The rendering mode has to be chosen before the renderer's input pin connects, so this comes
  // before ConnectDirect.
  ASSERT_EQ(config->SetRenderingMode(VMR9Mode_Windowless), S_OK);
  auto wc = vmr.As<IVMRWindowlessControl9>(IID_IVMRWindowlessControl9);
  ASSERT_EQ(wc->SetVideoClippingWindow(panel.Handle), S_OK);
  ASSERT_EQ(wc->SetBorderColor(0x00FF00), S_OK);  // green
  // Pixel (30, 25) lies inside this rectangle; (5, 5) and (70, 50) lie outside it, in the border
  // colour.
  RECT dst{10, 10, 50, 40};
  ASSERT_EQ(wc->SetVideoPosition(nullptr, &dst), S_OK);
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(vmr.Get(), u"Video Mixing Renderer 9");
  IPin *out = nullptr, *in = nullptr;
  source->FindPin(u"Out", &out);
  vmr->FindPin(u"VMR Input0", &in);
  ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
  out->Release();
  in->Release();
  auto seeking = graph.As<IMediaSeeking>(IID_IMediaSeeking);
  auto control = graph.As<IMediaControl>(IID_IMediaControl);
  // 4000000 units of 100 ns is 0.4 s; with the source's default frame time of 1000000, streaming
  // starts at frame 4, whose bytes are 4.
  LONGLONG t = 4000000;
  seeking->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  ASSERT_EQ(control->StopWhenReady(), S_OK);
  // Lets the panel's pending paint run before grab reads it.
  QCoreApplication::processEvents();
  QImage img = panel.QtWidget()->grab().toImage();
  ASSERT_EQ(img.width(), 80);
  EXPECT_EQ(At(img, 5, 5), 0x00FF00u);
  EXPECT_EQ(At(img, 30, 25), 0x040404u);  // frame 4 fills the destination
  EXPECT_EQ(At(img, 70, 50), 0x00FF00u);
  EXPECT_EQ(wc->RepaintVideo(panel.Handle, nullptr), S_OK);
  QCoreApplication::processEvents();
  control->Stop();
}

}  // namespace
