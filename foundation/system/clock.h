// The one time base: seconds since the first call, never decreasing.
#pragma once

double get_time_seconds();
