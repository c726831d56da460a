// Names of the filters and pins of the player's graph, each spelled once.
#pragma once

namespace playnames {
// Filters, as registered and as named in the graph.
inline const char16_t* const VideoDecoder = u"ffdshow Video Decoder";
inline const char16_t* const AudioDecoder = u"ffdshow Audio Decoder";
inline const char16_t* const DataDecoder = u"Corvalener DataDecoder Infinite Pin Tee";
inline const char16_t* const AudioRenderer = u"DirectSound Audio Renderer";
inline const char16_t* const InfTee = u"Infinite Pin Tee Filter";
inline const char16_t* const AviDecompressor = u"AVI Decompressor";
inline const char16_t* const ColorConverter = u"Colour space convertor";
inline const char16_t* const VideoRenderer = u"Video Mixing Renderer 9";
inline const char16_t* const SourceFilter = u"ASF Reader";
// Pins. The source's picture and sound pins go by their kind, not by name
// (TPlayControl::GetPinNameByMajorType): the reader numbers them in the order
// of the streams in the file ("Raw Video 0" and "Raw Audio 1" in the
// recorder's).
inline const char16_t* const DataDecoderIn = u"Input";
inline const char16_t* const DataDecoderOut = u"Output1";
inline const char16_t* const DecoderIn = u"In";
inline const char16_t* const DecoderOut = u"Out";
inline const char16_t* const TransformIn = u"XForm In";
inline const char16_t* const TransformOut = u"XForm Out";
inline const char16_t* const ConverterIn = u"Input";
inline const char16_t* const RendererIn = u"VMR Input0";
inline const char16_t* const AudioRendererIn = u"Audio Input pin (rendered)";
}  // namespace playnames
