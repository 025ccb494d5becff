#pragma once
// Runs a test in a fixed time zone and puts the caller's back afterwards, so that local-time
// conversions give the same result on every machine.
#include <cstdlib>
#include <ctime>
#include <string>

namespace vls_test {

class FixedTimeZone {
 public:
  explicit FixedTimeZone(const char* zone = "UTC0") {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) savedTz_ = tz;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~FixedTimeZone() {
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  FixedTimeZone(const FixedTimeZone&) = delete;
  FixedTimeZone& operator=(const FixedTimeZone&) = delete;

 private:
  bool hadTz_ = false;
  std::string savedTz_;
};

}  // namespace vls_test
