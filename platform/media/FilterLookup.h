// Finding a registered filter by its friendly name, as the viewer finds its
// decoders and the registration program checks that a registration took effect.
//
// The filter category (CLSID_LegacyAmFilterCategory) is listed through the system
// device enumerator, in the enumerator's order; the first entry whose
// "FriendlyName" equals the name exactly (letter case included) is the match.
// COM must be initialised on the calling thread.
#pragma once

#include <string>

#include <media/DShow.h>

namespace media {

// S_OK when a filter of the category has this friendly name (and, when moniker
// is given, its moniker, one reference for the caller); S_FALSE when none has;
// an error when the enumerator cannot be created.
HRESULT FindFilterByFriendlyName(const std::u16string& name, IMoniker** moniker);

// Creates the first filter with this friendly name and adds it to the graph under
// that name. S_OK with *filter holding one reference for the caller; S_FALSE when
// no filter has the name (*filter nullptr); an error when creating or adding it
// fails (*filter nullptr, the graph unchanged).
HRESULT AddFilterByFriendlyName(IGraphBuilder* graph, const std::u16string& name, IBaseFilter** filter);

}  // namespace media
