#include "dates/clock.h"

#include <ctime>

#include "dates/date_text.h"
#include "platform/process.h"

namespace tally {

using namespace std::chrono;

LocalDateTime SystemClock::Now() const {
  const std::time_t now = system_clock::to_time_t(system_clock::now());
  std::tm local{};
  local = platform::LocalTime(now);
  const year_month_day date{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                            day{static_cast<unsigned>(local.tm_mday)}};
  return local_days{date} + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
}

const SystemClock& SystemClock::Instance() {
  static const SystemClock clock;
  return clock;
}

std::string TodayDdMmYy(const Clock& clock) {
  const local_days today = floor<days>(clock.Now());
  return date_text::DmyText(sys_days{today.time_since_epoch()});
}

std::string NowHhNn(const Clock& clock) {
  const LocalDateTime now = clock.Now();
  const hh_mm_ss time{floor<seconds>(now - floor<days>(now))};
  return date_text::TwoDigits(static_cast<int>(time.hours().count())) + ":" +
         date_text::TwoDigits(static_cast<int>(time.minutes().count()));
}

}  // namespace tally
