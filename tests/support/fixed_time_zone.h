#pragma once
// Runs a test in a fixed time zone and puts the caller's back afterwards, so that local-time
// conversions give the same result on every machine.
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/dos_time.h"

namespace vls_test {

class FixedTimeZone {
 public:
  explicit FixedTimeZone(const char* zone = "UTC0") {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) savedTz_ = tz;
    setenv("TZ", zone, 1);
    tzset();
    vls::platform::TimeZoneSetAnew();
  }
  ~FixedTimeZone() {
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    vls::platform::TimeZoneSetAnew();
  }
  FixedTimeZone(const FixedTimeZone&) = delete;
  FixedTimeZone& operator=(const FixedTimeZone&) = delete;

 private:
  bool hadTz_ = false;
  std::string savedTz_;
};

}  // namespace vls_test
