// The list's refresh: scan, sort, day and hour filter, refill.
#include "recordlist/ListControl.h"

void TListControl::ListRefresh(UnicodeString) {}

void TListControl::ApplyDayFilter() {}
