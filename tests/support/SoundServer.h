// The sound server as a test sees it, through its command-line client (pactl):
// the default sink where it is a null sink, and that sink's volume.
#pragma once

#include <string>

namespace testsupport {

// The name of the sound server's default sink where that is a null sink (a
// test's own server's, as scripts/with-null-sink starts); empty where no server
// runs, its client is missing, or the default sink is another (a desktop's
// speakers, whose volume a test leaves alone).
std::string NullDefaultSink();

// The raw volume of the sink's first channel as the server tells it (65536 is
// 100 %); -1 when it cannot be read. sink: a name NullDefaultSink gave.
long SinkVolume(const std::string& sink);
// Sets every channel of the sink to a raw volume; false when refused.
bool SetSinkVolume(const std::string& sink, long volume);

// Takes the null sink away, as a device that is pulled out (its streams end),
// and puts a null sink of that name back as the default; false when refused.
bool RemoveNullSink(const std::string& sink);
bool AddNullSink(const std::string& sink);

}  // namespace testsupport
