// The texts of why a plug-in just started ends without serving its channel
// (what is in the way of its listening, or its project file gone from its
// path), from the text catalogue: the program says them as it ends, and
// etshost, which started it, says the same to its user.
#pragma once

#include <string>

#include "platform/ets2cdi/CdiChannel.h"

// What is in the way, naming its folder or file (a lock: both places it was
// looked for); empty for ChannelObstacle::Kind::None.
std::string ChannelObstacleText(const cdi::ChannelObstacle& in);

// The whole message: the plug-in cannot listen and ends, and why.
std::string ChannelUnusableText(const cdi::ChannelObstacle& in);

// The plug-in's project file (`path`, as the host named it) was moved,
// renamed or replaced while the plug-in started: it ends.
std::string ProjectGoneAtStartText(const std::string& path);
