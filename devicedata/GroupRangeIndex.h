// The group ranges a device keeps, by the parent they were registered
// below: a tree of tens of thousands of ranges asks for the ranges below
// each, which a request with a list of its own per range makes slow.
#pragma once

#include <vector>

class TDataBasis;
class TDeviceInstanz;

// The ranges registered below the parent (NULL parent: the folder of the
// active window) in registration order, which is the order of the range
// file; NULL when there is no parent. Valid until the next registration or
// clearing. A range names its parent when registered: callers that need
// it check the parent handle as the requests do.
const std::vector<TDataBasis*>* GroupRangesBelow(TDeviceInstanz& device, TDataBasis* parent);
