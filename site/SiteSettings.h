#pragma once

#include "SiteService.h"

namespace selvenor::site {

// The service's settings: the [Site] section of Settings.ini (Address, Port, PollSeconds,
// Window) and [Options] veriDosya2, as the window reads it. Missing keys take the defaults; a
// value out of range is an error naming the key. Throws selvenor::Error.
SiteService::Options siteOptionsOf(const DataFolder& folder);

} // namespace selvenor::site
