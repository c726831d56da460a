// Shared pieces of the browser layer's sources (not for callers).
#pragma once

#include <rtl/System.h>

class QWebEngineProfile;

namespace browser_detail {

// The profile that keeps its data in folder, one per folder for the process;
// an off-the-record profile for an empty folder or one that cannot be made
// private to the current user.
QWebEngineProfile* ProfileFor(const String& folder);

// Makes folder (and missing parents) for the current user alone: a real
// folder owned by the user with no access for others. False when that cannot
// be had.
bool MakePrivateFolder(const String& folder);

// Pages made in this process (each starts the web engine's work for a view).
void CountPage();
int PageCount();

}  // namespace browser_detail
