// The full configuration of ffdshow and its audio defaults: what each key holds,
// grouped by kind and value, and the writer that goes through it.
#include <cstdint>
#include <string>

#include "codecsetup/CodecSetup.h"
#include "codecsetup/FfdshowRegistry.h"

namespace codecsetup {

namespace {

// Chooses how WriteGroup writes every name of a group. Dword and ZeroBytes read the group's
// number, Text reads its text, and FfdshowFolder uses the folder handed to the writer. QuantMatrix
// turns one name into sixteen values. In the tables, each field a kind does not read is zero or
// null.
enum class Kind {
  Dword,          // REG_DWORD `number`
  Text,           // REG_SZ `text`
  FfdshowFolder,  // REG_SZ, the folder that holds ffdshow's library
  QuantMatrix,    // `names` followed by 0..15: the quantiser matrix, four entries to a DWORD
  ZeroBytes,      // REG_BINARY of `number` zero bytes
};

// Values of one kind and value; `names` are separated by blanks.
struct ValueGroup {
  Kind kind;
  // For Dword the stored value, for ZeroBytes a byte count; the other kinds ignore it.
  uint32_t number;
  // Read only for Text groups.
  const char16_t* text;
  // Exactly one blank between names and none at either end: WriteGroup splits at each blank, so "a
  // b" would also write a value with an empty name, and a trailing blank would likewise add one.
  const char* names;
};

// The default non-intra quantiser matrix of MPEG-4 Visual, in row order.
constexpr uint8_t kNonIntraMatrix[64] = {
    16, 17, 18, 19, 20, 21, 22, 23, 17, 18, 19, 20, 21, 22, 23, 24, 18, 19, 20, 21, 22, 23,
    24, 25, 19, 20, 21, 22, 23, 24, 26, 27, 20, 21, 22, 23, 25, 26, 27, 28, 21, 22, 23, 24,
    26, 27, 28, 30, 22, 23, 24, 26, 27, 28, 30, 31, 23, 24, 25, 27, 28, 30, 31, 33,
};

// HKEY_LOCAL_MACHINE \SOFTWARE\GNU\ffdshow: 65 values.
constexpr ValueGroup kHklmVideo[] = {
    {Kind::FfdshowFolder, 0, nullptr, "pth"},
    {Kind::Text, 0, u"1041", "lang"},
    {Kind::Dword, 0, nullptr,
     "8bps aasc asv1 cram cscd cvid cyuv div3 duck dvsd dx50 flv1 fps1 h261 h263 hfyu iv32 loco mjpg mp41 "
     "mp42 mp43 mp4v mpegAVI mpg1 mpg2 mss1 mss2 mszh png1 qpeg qtrle qtrpza rawv rle rt21 svq1 svq3 theo "
     "tscc ulti vcr1 vixl vp3 vp5 vp6 vp6f wmv1 wmv2 wmv3 wnv1 wvc1 wmvp wvp2 xvid zlib zmbv"},
    {Kind::Dword, 1, nullptr, "ffv1 fvfw h264 raw_rawv"},
    {Kind::Dword, 2528, nullptr, "revision"},
    {Kind::Dword, 20081219, nullptr, "builddate"},
};

// HKEY_LOCAL_MACHINE \SOFTWARE\GNU\ffdshow_audio: 22 values.
constexpr ValueGroup kHklmAudio[] = {
    {Kind::Dword, 0, nullptr, "ac3 amr dts eac3 flac mace mlp mp2 mp3 qdm2 rawa tta vorbis truespeech"},
    {Kind::Dword, 1, nullptr, "isSpkCfg aac lpcm gsm iadpcm law msadpcm otherAdpcm"},
};

// HKEY_LOCAL_MACHINE \SOFTWARE\GNU\ffdshow_vfw: 10 values.
constexpr ValueGroup kHklmVfw[] = {
    {Kind::Dword, 0, nullptr, "mp41 mp42 mp43 mp4v xvid"},
    {Kind::Dword, 1, nullptr, "div3 dx50 ffv1 fvfw h264"},
};

// HKEY_CURRENT_USER \SOFTWARE\GNU\ffdshow: 67 values.
constexpr ValueGroup kHkcuVideo[] = {
    {Kind::Text, 0, u"JA", "lang"},
    {Kind::Dword, 0, nullptr,
     "isWhitelist 8bps aasc asv1 cram cscd cvid cyuv div3 duck dvsd dx50 flv1 fps1 h261 h263 hfyu iv32 "
     "loco mjpg mp41 mp42 mp43 mp4v mpegAVI mpg1 mpg2 mss1 mss2 mszh png1 qpeg qtrle qtrpza rawv rle rt21 "
     "svq1 svq3 theo tscc ulti vcr1 vixl vp3 vp5 vp6 vp6f wmv1 wmv2 wmv3 wnv1 wvc1 wmvp wvp2 xvid zlib "
     "zmbv"},
    {Kind::Dword, 1, nullptr, "h264 raw_rawv fastH264 subTextpin subTextpinSSA isBlacklist ffv1 fvfw"},
};

// HKEY_CURRENT_USER \SOFTWARE\GNU\ffdshow\default: 5 values.
constexpr ValueGroup kHkcuVideoDefault[] = {
    {Kind::Dword, 0, nullptr, "postprocH264mode subIsExpand isSubtitles threadsnum"},
    {Kind::Dword, 9, nullptr, "resizeMethod"},
};

// HKEY_CURRENT_USER \SOFTWARE\GNU\ffdshow_audio: 42 values.
constexpr ValueGroup kHkcuAudio[] = {
    {Kind::Dword, 0, nullptr,
     "isWhitelist aac ac3 amr dts eac3 flac lpcm mace mlp mp2 mp3 qdm2 rawa tta vorbis lvCodecSelected "
     "lvConvolverSelected dlgDecCCurrentPage dlgVolulumeDb translateMode"},
    {Kind::Dword, 1, nullptr, "isBlacklist gsm iadpcm law msadpcm otherAdpcm truespeech dlgRestorePos showHints"},
    {Kind::Dword, 70, nullptr, "lvConvolverWidth0"},
    {Kind::Dword, 90, nullptr, "lvKeysWidth1"},
    {Kind::Dword, 100, nullptr, "lvCodecWidth0 lvCodecWidth1"},
    {Kind::Dword, 115, nullptr, "lastPage"},
    {Kind::Dword, 168, nullptr, "lvCodecWidth2"},
    {Kind::Dword, 200, nullptr, "lvConvolverWidth1"},
    {Kind::Dword, 240, nullptr, "lvKeysWidth0"},
    {Kind::Dword, 300, nullptr, "lvWidth0 lvConvolverWidth2"},
    {Kind::Dword, 441, nullptr, "dlgPosY"},
    {Kind::Dword, 639, nullptr, "dlgPosX"},
};

// HKEY_CURRENT_USER \SOFTWARE\GNU\ffdshow_audio\default: 7 values.
constexpr ValueGroup kHkcuAudioDefault[] = {
    {Kind::Dword, 0, nullptr, "mixerNormalizeMatrix passthroughAC3 passthroughDTS decoderDRC"},
    {Kind::Dword, 1, nullptr, "volNormalize ismixer mixerOut"},
};

// HKEY_CURRENT_USER \SOFTWARE\GNU\ffdshow_vfw\default: 542 values.
constexpr ValueGroup kHkcuVfwDefault[] = {
    {Kind::Text, 0, u"",
     "kernelDeintLinke dscalerDIflnm logoawayParambitmap dscalerFltflnm dscalerCfg avisynthScript "
     "bitmapFlnm subFlnm subFixDict autoloadExts autoloadExes autoloadVolumeNames autoloadVolumeSerials "
     "autoloadDecoders autoloadDSfilters autoloadFOURCCs autoloadPreviousFOURCCs autoloadSARs autoloadDARs "
     "autoloadFrameRatess"},
    {Kind::Text, 0, u"c:\\", "grabPath"},
    {Kind::Text, 0, u"grab", "grabPrefix"},
    {Kind::Text, 0, u"ＭＳ Ｐゴシック", "fontName"},
    {Kind::Dword, 0xFFFFFFFF, nullptr, "orderCropNzoom yadifParity"},
    {Kind::Dword, 0, nullptr,
     "needOutcspsFix needGlobalFix multiThread videoDelay isVideoDelayEnd videoDelayEnd autoloadSize "
     "queueVMR9YV12 autoLoadLogic bordersBrightness isDyInterlaced dyInterlaced grayscale "
     "useQueueOnlyInList isCropNzoom isZoom magnificationX cropLeft cropRight cropTop cropBottom "
     "magnificationY panscanZoom panscanX panscanY deinterlaceAlways yadifMode isDeinterlace "
     "fullDeinterlace swapFields tomocompVF kernelDeintSharp kernelDeintTwoway kernelDeintMap "
     "orderDeinterlace dgbobAP dscalerDIcfg isLogoaway fullLogoaway logoawayLumaOnly autoq ppIsCustom "
     "ppcustom isPostproc levelFixLum fullPostproc fullYrange postprocMethod postprocMethodNicFirst "
     "postprocSPPmode halfPostproc deblockMplayerAccurate lumOffset hue isPictProp fullPictProp "
     "halfPictProp colorizeStrength pictProcLevelFix pictProcLevelFixFull scanlineEffect isGradFun "
     "halfGradFun isLevels fullLevels levelsInMin levelsPoint0x levelsPoint0y levelsPoint2x levelsPoint2y "
     "levelsPoint3x levelsPoint3y levelsPoint4x levelsPoint4y levelsPoint5x levelsPoint5y levelsPoint6x "
     "levelsPoint6y levelsPoint7x levelsPoint7y levelsPoint8x levelsPoint8y levelsPoint9x levelsPoint9y "
     "levelsOutMin levelsOnlyLuma levelsFullY halfLevels levelsMode levelsInAuto isOffset offsetY_X "
     "offsetY_Y offsetU_X offsetU_Y offsetV_X offsetV_Y fullOffset halfOffset transfFlip transMirror "
     "isBlur tempSmooth fullBlur blurIsSmoothChroma smoothStrengthChroma blurIsSoften blurIsTempSmooth "
     "blurIsSmoothLuma blurIsMplayerTNR blurIsMplayerBLur isDenoise3d denoise3Dhq halfBlur xsharpen "
     "unsharp_threshold sharpenMethod fullSharpen msharpHQ msharpMask asharpB asharpHQBF halfSharpen "
     "isWarpsharp fullWarpsharp warpsharpMethod awarpsharpCM halfWarpsharp isDScaler fullDScaler "
     "halfDScaler isNoise fullNoise noiseAveraged halfNoise noiseFlickerA noiseShakeA noiseLinesF "
     "noiseScratchesF isResize resizeIsDy0 resizeGblurLum resizeGblurChrom resizeSharpenLum "
     "resizeSharpenChrom fullResize resizeBicubicParam resizeGaussParam resizeLanczosParam resizeMode "
     "resizeIf bordersX bordersY resizeInterlaced bordersUnits bordersPixelsX bordersPixelsY "
     "resizeBicubicChromaParam resizeGaussChromaParam resizeLanczosChromaParam perspectiveY2 perspectiveX3 "
     "perspectiveInterpolation perspectiveIsSrc halfPerspective isPerspective perspectiveX1 perspectiveY1 "
     "isAvisynth fullAvisynth avisynthApplyPulldown avisynthEnableBuffering isVis visQuants visGraph isDCT "
     "fullDCT dct7 halfDCT dctMode isBitmap fullBitmap bitmapPosMode bitmapMode isSubtitles subDelay "
     "subAlign subStereoscopic subStereoscopicPar subDefLang subIsMinDuration subFix subFixLang "
     "subVobsubChangePosition subDefLang2 subSplitBorder subWordWrap subExtendedTags fontSpacing "
     "fontAutosize fontAutosizeVideoWindow fontFast fontOutlineColor fontShadowColor fontOpaqueBox "
     "fontBlur fontOverrideScale isGrab fullGrab grabFormat grabFrameNum flip cspOptionsCutoffMode "
     "hwDeintFieldOrder cspOptionsRgbInterlaceMode outI420 hwDeinterlace hwOverlayAspect "
     "setDeintInOutSample avisynthYV12_RGB outDV outNV12 hwDeintMethod cspOptionsIturBt autoloadFlnm "
     "autoloadExt autoloadExe autoloadVolumeName autoloadVolumeSerial autoloadDecoder autoloadDSfilter "
     "autoloadFOURCC autoloadPreviousFOURCC autoloadSAR autoloadDAR autoloadFrameRate"},
    {Kind::Dword, 1, nullptr,
     "workaroundBugs2 errorRecognition threadsnum dontQueueInWMP dropOnDelay h264skipOnDelay "
     "useQueueOnlyIn autoloadSizeCond magnificationLock showCropNzoom fullCropNzoom showDeinterlace "
     "dgbobMode showLogoaway orderLogoaway logoawayBlur logoawayBordn_mode logoawayBorde_mode "
     "logoawayBords_mode logoawayBordw_mode showPostproc showPictProp colorizeChromaonly showGradFun "
     "fullGradFun showLevels showOffset tempSmoothColor blurIsGradual showBlur showSharpen showWarpsharp "
     "showDScaler uniformNoise noisePattern showNoise resizeSARinternally resizeOutDeviceA1 "
     "resizeOutDeviceA2 resizeAscpect resizeAccurateRounding resizeIfXcond resizeIfYcond resizeIfXYcond "
     "resizeIfPixCond bordersLocked showResize bordersInside resizeMethodsLocked showPerspective "
     "fullPerspective avisynthInYV12 avisynthInYUY2 avisynthInRGB24 avisynthInRGB32 avisynthFfdshowSource "
     "showAvisynth visMV showVis showDCT showBitmap subAutoFlnm fullSubtitles subExpand showSubtitles "
     "subVobsub subTimeOverlap subMinDurationType subIsExpand subCC fontCharset fontSplitting "
     "fontShadowMode fontAspectAuto grabMode showGrab grabStep cspOptionsInterlockChroma outYV12 outYUY2 "
     "outYVYU outUYVY outRGB32 outRGB24 outRGB555 outRGB565 outChangeCompatOnly outClosest "
     "autoloadExtsNeedFix"},
    {Kind::Dword, 2, nullptr,
     "deinterlaceMethod logoawayMode orderPostproc levelsNumPoints awarpsharpBlur awarpsharpBM noiseMethod "
     "resizeMethod resizeMethodChroma bitmapAlign fontOutlineWidth hwOverlay setSARinOutSample "
     "allowOutChange outDVnorm"},
    {Kind::Dword, 3, nullptr,
     "errorConcealment tomocompSE frameRateDoublerSE orderPictProp Ytemporal mplayerBlurRadius resizeA2"},
    {Kind::Dword, 4, nullptr, "orderGradFun resizeA1 subVobsubAA"},
    {Kind::Dword, 5, nullptr, "logoawayVhweight orderLevels dctQuant grabDigits"},
    {Kind::Dword, 6, nullptr, "logoawayPointnw logoawayPointne ppqual orderOffset"},
    {Kind::Dword, 7, nullptr, "logoawayPointsw orderBlur"},
    {Kind::Dword, 8, nullptr, "logoawayPointse orderSharpen noiseShakeF fontShadowSize"},
    {Kind::Dword, 9, nullptr, "orderWarpsharp"},
    {Kind::Dword, 10, nullptr,
     "queueCount kernelDeintThreshold logoawayY Ythreshold orderDScaler noiseStrengthChroma noiseLinesA "
     "avisynthBufferAhead avisynthBufferBack"},
    {Kind::Dword, 11, nullptr, "orderNoise"},
    {Kind::Dword, 12, nullptr, "dgbobThreshold orderResize"},
    {Kind::Dword, 13, nullptr, "orderPerspective"},
    {Kind::Dword, 14, nullptr, "orderAvisynth"},
    {Kind::Dword, 15, nullptr, "msharpThreshold orderShowMV"},
    {Kind::Dword, 16, nullptr,
     "autoloadSizeXmin autoloadSizeYmin logoawayDx logoawayDy resizeMulfOf orderDCT cspOptionsBlackCutoff "
     "cspOptionsChromaCutoff"},
    {Kind::Dword, 17, nullptr, "orderBitmap"},
    {Kind::Dword, 18, nullptr, "orderSubtitles"},
    {Kind::Dword, 19, nullptr, "orderGrab"},
    {Kind::Dword, 20, nullptr, "postprocNicXthresh YmaxDelta xsharp_strenght"},
    {Kind::Dword, 26, nullptr, "fontSize"},
    {Kind::Dword, 30, nullptr, "blurStrength noiseStrength subMinDurationChar"},
    {Kind::Dword, 40, nullptr, "cropTolerance postprocNicYthresh gradualStrength unsharp_strength warpsharpDepth"},
    {Kind::Dword, 50, nullptr,
     "mplayerSharpLuma mplayerSharpChroma awarpsharpThresh noiseFlickerF noiseScratchesA bordersDivX "
     "bordersDivY bitmapPosX bitmapPosY subPosX"},
    {Kind::Dword, 60, nullptr, "fontSizeA"},
    {Kind::Dword, 64, nullptr, "saturation"},
    {Kind::Dword, 80, nullptr, "grabQual"},
    {Kind::Dword, 90, nullptr, "subPosY"},
    {Kind::Dword, 100, nullptr,
     "logoawayX gammaCorrection gammaCorrectionR gammaCorrectionG gammaCorrectionB levelsGamma "
     "mplayerBlurLuma msharpStrength perspectiveY3 perspectiveX4 perspectiveY4 perspectiveX2 "
     "subLinespacing fontXscale fontYscale grabFrameNum1"},
    {Kind::Dword, 110, nullptr, "grabFrameNum2"},
    {Kind::Dword, 120, nullptr, "gradFunThreshold"},
    {Kind::Dword, 127, nullptr, "noiseLinesTransparency noiseScratchesTransparency noiseLinesC noiseScratchesC"},
    {Kind::Dword, 128, nullptr, "lumGain warpsharpThreshold bitmapStrength fontShadowAlpha"},
    {Kind::Dword, 150, nullptr, "mplayerBlurChroma xsharp_threshold"},
    {Kind::Dword, 200, nullptr, "asharpT"},
    {Kind::Dword, 235, nullptr, "cspOptionsWhiteCutoff"},
    {Kind::Dword, 255, nullptr,
     "frameRateDoublerThreshold levelsInMax levelsPoint1x levelsPoint1y levelsOutMax levelsPosterize"},
    {Kind::Dword, 256, nullptr, "deblockStrength subVobsubScale subOpacity fontBodyAlpha fontOutlineAlpha"},
    {Kind::Dword, 288, nullptr, "idct"},
    {Kind::Dword, 300, nullptr, "smoothStrengthLuma denoise3Dchroma"},
    {Kind::Dword, 350, nullptr, "h264skipDelayTime"},
    {Kind::Dword, 400, nullptr, "denoise3Dluma asharpD"},
    {Kind::Dword, 480, nullptr, "resizeDy resizeIfYval"},
    {Kind::Dword, 500, nullptr, "dct6"},
    {Kind::Dword, 600, nullptr, "denoise3Dtime"},
    {Kind::Dword, 640, nullptr, "resizeDx resizeIfXval"},
    {Kind::Dword, 700, nullptr, "mplayerTNR1 subVobsubAAswgauss fontWeight"},
    {Kind::Dword, 950, nullptr, "resizeSimpleWarpYparam"},
    {Kind::Dword, 1000, nullptr, "dct0 dct1 dct2 dct3 dct4 dct5 subSpeed subSpeed2"},
    {Kind::Dword, 1150, nullptr, "resizeSimpleWarpXparam"},
    {Kind::Dword, 1500, nullptr, "dropDelayTime mplayerTNR2 subMinDurationLine"},
    {Kind::Dword, 1600, nullptr, "awarpsharpDepth"},
    {Kind::Dword, 2000, nullptr, "resizeMult1000"},
    {Kind::Dword, 2048, nullptr, "autoloadSizeXmax autoloadSizeYmax"},
    {Kind::Dword, 3000, nullptr, "mplayerTNR3 subMinDurationSubtitle"},
    {Kind::Dword, 5000, nullptr, "cropRefreshDelay"},
    {Kind::Dword, 87162, nullptr, "aspectRatio"},
    {Kind::Dword, 100000, nullptr, "cropStopScan"},
    {Kind::Dword, 307200, nullptr, "resizeIfPixVal"},
    {Kind::Dword, 0xFFFFFF, nullptr, "logoawaySolidcolor colorizeColor fontColor"},
    {Kind::QuantMatrix, 0, nullptr, "dctMatrix"},
    {Kind::ZeroBytes, 7, nullptr, "avisynthScriptMULTI_SZ"},
};

// The audio defaults in HKEY_CURRENT_USER \Software\GNU\ffdshow_audio\default: 30 values.
constexpr ValueGroup kCustomAudioDefaults[] = {
    {Kind::Dword, 0, nullptr,
     "volumeLmute volumeCmute volumeRmute volumeSLmute volumeSRmute volumeLFEmute volNormalizeResetOnSeek "
     "volumeALmute volumeARmute volNormalizeRegainVolume mixerNormalizeMatrix passthroughAC3 "
     "passthroughDTS decoderDRC"},
    {Kind::Dword, 1, nullptr, "isVolume orderVolume showVolume volNormalize ismixer mixerOut"},
    {Kind::Dword, 100, nullptr, "volumeL volumeC volumeR volumeSL volumeSR volumeLFE volumeAL volumeAR"},
    {Kind::Dword, 200, nullptr, "volume"},
    {Kind::Dword, 400, nullptr, "volNormalizeMax"},
};

// One registry key and the groups written into it: root and path go to OpenKeyForWriting, the
// groups to WriteGroup in table order.
struct ConfigKey {
  HKEY root;
  UnicodeString path;
  const ValueGroup* groups;
  // Number of entries in groups, set by Key from the array's size.
  size_t count;
};

// Deduces N from the array reference, e.g. kHklmVfw with its two groups gives count 2; a plain
// pointer would not compile here.
template <size_t N>
ConfigKey Key(HKEY root, const UnicodeString& path, const ValueGroup (&groups)[N]) {
  return {root, path, groups, N};
}

// Appends the subkey that holds defaults, e.g. FfdshowKey becomes \SOFTWARE\GNU\ffdshow\default.
UnicodeString Default(const char16_t* key) { return UnicodeString(key) + u"\\default"; }

// Writes one value per name, all of the group's kind, into the key reg has open; the caller must
// have opened it. For example, the group with number 1 and names "ffv1 fvfw h264 raw_rawv" gives
// four REG_DWORD values of 1. Exceptions raised by the registry object pass straight out.
void WriteGroup(TRegistry& reg, const ValueGroup& g, const UnicodeString& ffdshowFolder) {
  const std::string names = g.names;
  size_t start = 0;
  // An empty names string writes nothing.
  while (start < names.size()) {
    size_t end = names.find(' ', start);
    // The last name has no blank after it, so it runs to the end of the string.
    if (end == std::string::npos) end = names.size();
    // Built from narrow text; every name in the tables is ASCII letters, digits and underscores.
    const UnicodeString name(names.substr(start, end - start));
    // Skips the blank; after the last name start becomes size() + 1, which ends the loop.
    start = end + 1;
    switch (g.kind) {
      // The cast to int keeps the bits, so 0xFFFFFFFF goes in as -1 and is stored as the DWORD
      // 0xFFFFFFFF.
      case Kind::Dword: reg.WriteInteger(name, static_cast<int>(g.number)); break;
      case Kind::Text: reg.WriteString(name, g.text); break;
      case Kind::FfdshowFolder: reg.WriteString(name, ffdshowFolder); break;
      case Kind::ZeroBytes: {
        // number counts bytes here: avisynthScriptMULTI_SZ gets seven zero bytes.
        const std::string zeros(g.number, '\0');
        reg.WriteBinaryData(name, zeros.data(), static_cast<int>(zeros.size()));
        break;
      }
      case Kind::QuantMatrix:
        // Always sixteen values, whatever the group's number, covering the 64 entries four at a
        // time; i = 15 reads entries 60 to 63. The index is appended to the name, so dctMatrix
        // gives dctMatrix0 through dctMatrix15.
        for (int i = 0; i < 16; ++i) {
          const uint8_t* e = kNonIntraMatrix + 4 * i;
          // The first of four entries goes into the lowest byte: row 0 begins 16, 17, 18, 19,
          // which packs to 0x13121110. The cast makes the top shift unsigned.
          const uint32_t packed = e[0] | e[1] << 8 | e[2] << 16 | static_cast<uint32_t>(e[3]) << 24;
          reg.WriteInteger(name + UnicodeString(std::to_string(i)), static_cast<int>(packed));
        }
        break;
    }
  }
}

// A key that cannot be opened has already been logged by OpenKeyForWriting and is skipped, so the
// caller moves on to its next key. CloseKey runs only after every group was written. An exception
// from a write leaves the key open for the caller to close.
void WriteKey(TRegistry& reg, const ConfigKey& key, const UnicodeString& ffdshowFolder) {
  if (!OpenKeyForWriting(reg, key.root, key.path)) return;
  for (size_t i = 0; i < key.count; ++i) WriteGroup(reg, key.groups[i], ffdshowFolder);
  reg.CloseKey();
}

}  // namespace

// Writes eight keys in a fixed order: the three under HKEY_LOCAL_MACHINE first, then five under
// HKEY_CURRENT_USER. ffdshowFolder lands only in the one FfdshowFolder value, pth under
// HKEY_LOCAL_MACHINE. A key that fails to open is skipped. An exception from a write is not caught
// here, so it ends the remaining keys and reaches the caller.
void WriteFullConfiguration(TRegistry& reg, const UnicodeString& ffdshowFolder) {
  const ConfigKey keys[] = {
      Key(HKEY_LOCAL_MACHINE, FfdshowKey, kHklmVideo),
      Key(HKEY_LOCAL_MACHINE, FfdshowAudioKey, kHklmAudio),
      Key(HKEY_LOCAL_MACHINE, FfdshowVfwKey, kHklmVfw),
      Key(HKEY_CURRENT_USER, FfdshowKey, kHkcuVideo),
      Key(HKEY_CURRENT_USER, Default(FfdshowKey), kHkcuVideoDefault),
      Key(HKEY_CURRENT_USER, FfdshowAudioKey, kHkcuAudio),
      Key(HKEY_CURRENT_USER, Default(FfdshowAudioKey), kHkcuAudioDefault),
      Key(HKEY_CURRENT_USER, Default(FfdshowVfwKey), kHkcuVfwDefault),
  };
  // Each key is opened and closed in turn on the same reg object, which ends with its root set to
  // HKEY_CURRENT_USER.
  for (const ConfigKey& key : keys) WriteKey(reg, key, ffdshowFolder);
}

// Writes only the audio defaults, into the same HKEY_CURRENT_USER key that kHkcuAudioDefault
// fills. All seven names of that table recur here with the same numbers, so whichever of the two
// writers runs last, those seven values end up equal; this one adds the volume values.
void CustomFfdshow(TRegistry& reg) {
  const ConfigKey key = Key(HKEY_CURRENT_USER, Default(FfdshowAudioKey), kCustomAudioDefaults);
  try {
    // No group here has kind FfdshowFolder, so the folder argument is never read.
    WriteKey(reg, key, UnicodeString());
  } catch (const Exception& e) {
    // Values written before the failing one stay in the key, hence "not all written". Closing the
    // key here stands in for the CloseKey that WriteKey skipped when the exception left it.
    ReportFailure(u"the audio defaults in " + KeyText(key.root, key.path) + u" are not all written: " + e.Message);
    reg.CloseKey();
  }
}

}  // namespace codecsetup
