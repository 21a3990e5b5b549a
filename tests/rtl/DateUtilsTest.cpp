/*
 * Tests the date library on the serial scale where day 0 is 1899-12-30 and the fraction is the
 * time of day. It covers encoding and decoding dates and times, rejecting invalid fields and
 * out-of-range values, and negative serials. It also covers timestamps counted in days from year
 * one and in milliseconds, text formatting and parsing, and the clock. Several tests sweep whole
 * ranges or random values to check that every conversion round-trips exactly, and failed Try calls
 * are checked to leave their output untouched.
 */
#include "rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Ymd {
  uint16_t Y, M, D;
};

TEST(DateUtilsTest, EncodeDateCountsFromTheEpoch) {
  // Worked by hand: 1900-01-01 is 2, then 31 January days and 28 February days (1900 is not leap)
  // give 1900-03-01 as 61; the range runs from 0001-01-01 at -693593 to 9999-12-31 at 2958465.
  struct Case {
    Ymd Date;
    double Expected;
  } cases[] = {
      {{1899, 12, 30}, 0},       {{1899, 12, 29}, -1},     {{1900, 1, 1}, 2},
      {{1900, 3, 1}, 61},        {{2000, 1, 1}, 36526},    {{2000, 2, 29}, 36585},
      {{1970, 1, 1}, 25569},     {{1, 1, 1}, -693593},     {{9999, 12, 31}, 2958465},
      {{1600, 2, 29}, -109512},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(double(vcl::EncodeDate(c.Date.Y, c.Date.M, c.Date.D)), c.Expected)
        << c.Date.Y << "-" << c.Date.M << "-" << c.Date.D;
    uint16_t y, m, d;
    // Decoding the expected serial must give the same fields back, so each case checks both
    // directions.
    vcl::DecodeDate(c.Expected, y, m, d);
    EXPECT_EQ(y, c.Date.Y);
    EXPECT_EQ(m, c.Date.M);
    EXPECT_EQ(d, c.Date.D);
  }
}

TEST(DateUtilsTest, InvalidDatesAndTimesAreRejected) {
  // Year 0 and 10000 lie outside the range, 2023 and 1900 are not leap years (1900 is a century
  // not divisible by 400), and the rest have a day or month beyond its bounds or zero.
  const Ymd badDates[] = {{0, 1, 1},     {10000, 1, 1}, {2023, 2, 29}, {1900, 2, 29},
                          {2024, 2, 30}, {2024, 4, 31}, {2024, 13, 1}, {2024, 0, 1},
                          {2024, 1, 0}};
  for (const Ymd& b : badDates) {
    // Seeded with 42 so a failed Try call can be seen to leave the output unchanged.
    vcl::TDateTime r = 42.0;
    EXPECT_FALSE(vcl::TryEncodeDate(b.Y, b.M, b.D, r)) << b.Y << "-" << b.M << "-" << b.D;
    EXPECT_EQ(double(r), 42.0);
    try {
      vcl::EncodeDate(b.Y, b.M, b.D);
      ADD_FAILURE() << "no exception";
    } catch (const vcl::EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
  }
  // Each row puts one field one past its limit: hour 24, minute 60, second 60, millisecond 1000.
  const uint16_t badTimes[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
  for (const auto& t : badTimes) {
    vcl::TDateTime r = 42.0;
    EXPECT_FALSE(vcl::TryEncodeTime(t[0], t[1], t[2], t[3], r));
    EXPECT_EQ(double(r), 42.0);
    EXPECT_THROW(vcl::EncodeTime(t[0], t[1], t[2], t[3]), vcl::EConvertError);
  }
  EXPECT_EQ(double(vcl::EncodeTime(6, 0, 0, 0)), 0.25);
  // The last millisecond of a day is 86399999 out of 86400000, just under 1.0.
  EXPECT_EQ(double(vcl::EncodeTime(23, 59, 59, 999)), 86399999.0 / vcl::MSecsPerDay);
}

TEST(DateUtilsTest, EveryDayOfACalendarCycleRoundTrips) {
  // The Gregorian calendar repeats every 400 years; check one whole cycle
  // and both ends of the range day by day.
  struct Range {
    // The ranges are the first 800 days from 0001-01-01, then the days from 1600-02-28 through the
    // 146097 days of a full 400-year cycle plus one, then the last 800 days up to 9999-12-31.
    int First, Last;
  } ranges[] = {{-693593, -693593 + 800}, {-109513, -109513 + 146097 + 1}, {2958465 - 800, 2958465}};
  for (const Range& r : ranges) {
    uint16_t py, pm, pd;
    // Seeds the previous date with the day before First; at the lowest serial -693593 there is no
    // earlier day, so First itself is decoded and the continuity check skips it.
    vcl::DecodeDate(r.First - 1 >= -693593 ? r.First - 1 : r.First, py, pm, pd);
    for (int day = r.First; day <= r.Last; ++day) {
      uint16_t y, m, d;
      vcl::DecodeDate(day, y, m, d);
      ASSERT_EQ(double(vcl::EncodeDate(y, m, d)), day) << y << "-" << m << "-" << d;
      // 1899-12-30 was a Saturday.
      ASSERT_EQ(vcl::DayOfWeek(day), ((day % 7) + 7 + 6) % 7 + 1) << day;
      if (day > -693593) {  // each day follows the previous one
        // A day either follows the previous one in the same month or is the 1st after the previous
        // month's last day, with December rolling into January of the next year.
        const bool nextInMonth = y == py && m == pm && d == pd + 1;
        const bool nextMonth = d == 1 && pd == vcl::DaysInAMonth(py, pm) &&
                               ((m == pm + 1 && y == py) || (m == 1 && pm == 12 && y == py + 1));
        ASSERT_TRUE(nextInMonth || nextMonth) << y << "-" << m << "-" << d;
      }
      py = y, pm = m, pd = d;
    }
  }
}

TEST(DateUtilsTest, NegativeValuesCountTimeForwardFromMidnight) {
  // For a negative value the integer part is the day and the fraction counts forward from its
  // midnight: -1.25 is day -1 (1899-12-29) plus 0.25, so 06:00; -0.5 truncates to day 0 and reads
  // the same as 0.5.
  struct Case {
    double Value;
    const char* Text;
  } cases[] = {
      {-1.25, "1899-12-29 06:00:00"},
      {-1.75, "1899-12-29 18:00:00"},
      {-0.5, "1899-12-30 12:00:00"},
      {0.5, "1899-12-30 12:00:00"},
      {-2.0, "1899-12-28 00:00:00"},
      {-693593.5, "0001-01-01 12:00:00"},
      // Rounding up to the next midnight moves to the next day in time.
      {0.99999999999, "1899-12-31 00:00:00"},
      {-1.99999999999, "1899-12-30 00:00:00"},
      {-2.99999999999, "1899-12-29 00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vcl::DateTimeToStr(c.Value), c.Text) << c.Value;
    // Compared after parsing, since -0.5 and 0.5 print alike and only one of them can come back.
    EXPECT_EQ(double(vcl::StrToDateTime(vcl::DateTimeToStr(c.Value))),
              double(vcl::StrToDateTime(c.Text)));
  }
  // The time is added away from zero for a negative day, so day -1 with 0.25 gives -1.25, while
  // day 3 gives 3.25.
  EXPECT_EQ(double(vcl::ComposeDateTime(-1, 0.25)), -1.25);
  EXPECT_EQ(double(vcl::ComposeDateTime(vcl::EncodeDate(1899, 12, 29), vcl::EncodeTime(6, 0, 0, 0))),
            -1.25);
  EXPECT_EQ(double(vcl::ComposeDateTime(3, 0.25)), 3.25);
}

TEST(DateUtilsTest, MillisecondsSurviveComposeAndDecode) {
  const int days[] = {0, 1, -1, -2, -700, 45000, 2958465, -693593};
  for (int day : days) {
    // Steps of 4999 ms sample the day; each one is paired with its mirror MSecsPerDay - 1 - ms, so
    // both ends near midnight are hit, e.g. 0 and 86399999.
    for (int32_t ms = 0; ms < vcl::MSecsPerDay; ms += 4999) {
      for (int32_t t : {ms, vcl::MSecsPerDay - 1 - ms}) {
        const vcl::TDateTime v =
            vcl::ComposeDateTime(day, static_cast<double>(t) / vcl::MSecsPerDay);
        const vcl::TTimeStamp ts = vcl::DateTimeToTimeStamp(v);
        // The stamp keeps the exact millisecond and stores the day shifted by DateDelta, 693594
        // for day 0.
        ASSERT_EQ(ts.Time, t) << day;
        ASSERT_EQ(ts.Date, day + vcl::DateDelta) << t;
        ASSERT_EQ(double(vcl::TimeStampToDateTime(ts)), double(v));
        uint16_t h, n, s, z;
        vcl::DecodeTime(v, h, n, s, z);
        ASSERT_EQ(((h * 60 + n) * 60 + s) * 1000 + z, t);
        // Decoded at once, date and time agree with the separate calls.
        uint16_t y, m, d, y2, m2, d2, h2, n2, s2, z2;
        vcl::DecodeDate(v, y, m, d);
        vcl::DecodeDateTime(v, y2, m2, d2, h2, n2, s2, z2);
        ASSERT_EQ(std::vector<int>({y, m, d, h, n, s, z}), std::vector<int>({y2, m2, d2, h2, n2, s2, z2})) << t;
      }
    }
  }
}

TEST(DateUtilsTest, TimeStampsUseTheDayNumberSinceYearOne) {
  const vcl::TTimeStamp zero = vcl::DateTimeToTimeStamp(0.0);
  // Day 0 (1899-12-30) is day 693594 when 0001-01-01 counts as day 1.
  EXPECT_EQ(zero.Date, 693594);
  EXPECT_EQ(zero.Time, 0);
  EXPECT_EQ(vcl::DateTimeToTimeStamp(vcl::EncodeDate(1, 1, 1)).Date, 1);
  const vcl::TTimeStamp t = vcl::DateTimeToTimeStamp(vcl::EncodeDate(2024, 2, 29) + 0.75);
  // 0.75 of a day is 18 hours: 0.75 × 86400000 = 64800000 ms.
  EXPECT_EQ(t.Time, 64800000);
  EXPECT_EQ(double(vcl::TimeStampToDateTime(t)), double(vcl::EncodeDate(2024, 2, 29)) + 0.75);

  // Fields are {Time, Date}: a negative time, a full day's time, and a date of zero or below are
  // rejected, so Date must be at least 1 and Time within [0, MSecsPerDay).
  const vcl::TTimeStamp bad[] = {{-1, 1}, {vcl::MSecsPerDay, 1}, {0, 0}, {0, -5}};
  for (const vcl::TTimeStamp& b : bad) EXPECT_THROW(vcl::TimeStampToDateTime(b), vcl::EConvertError);
  try {
    // With Time 5 and Date 0, the message shows the two fields joined by a dot.
    vcl::TimeStampToDateTime({5, 0});
  } catch (const vcl::EConvertError& e) {
    EXPECT_EQ(e.Message(), "'5.0' is not a valid timestamp");
  }
}

TEST(DateUtilsTest, OutOfRangeValuesRaiseInsteadOfDecodingGarbage) {
  // 2958466 is one day past 9999-12-31 and -693594 one day before 0001-01-01; NaN, the infinities
  // and ±1e300 also lie outside the range.
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        1e300,
                        -1e300,
                        2958466.0,
                        -693594.0};
  for (double v : bad) {
    uint16_t a, b, c, d;
    EXPECT_THROW(vcl::DecodeDate(v, a, b, c), vcl::EConvertError) << v;
    EXPECT_THROW(vcl::DecodeTime(v, a, b, c, d), vcl::EConvertError) << v;
    EXPECT_THROW(vcl::DateTimeToStr(v), vcl::EConvertError) << v;
    EXPECT_THROW(vcl::DayOfWeek(v), vcl::EConvertError) << v;
  }
  try {
    vcl::DateTimeToStr(std::numeric_limits<double>::quiet_NaN());
  } catch (const vcl::EConvertError& e) {
    EXPECT_EQ(e.Message(), "'NAN' is not a valid date and time");
  }
}

TEST(DateUtilsTest, CalendarHelpers) {
  // 1900 is a century not divisible by 400 and so not leap; 1600 and 2000 are leap, and year 1 is
  // not.
  struct Case {
    uint16_t Year;
    bool Leap;
  } years[] = {{1900, false}, {2000, true}, {2023, false}, {2024, true}, {1600, true}, {1, false}};
  for (const Case& c : years) {
    EXPECT_EQ(vcl::IsLeapYear(c.Year), c.Leap) << c.Year;
    EXPECT_EQ(vcl::DaysInAMonth(c.Year, 2), c.Leap ? 29 : 28);
  }
  EXPECT_EQ(vcl::DaysInAMonth(2023, 4), 30);
  EXPECT_EQ(vcl::DaysInAMonth(2023, 12), 31);
  // An out-of-range month yields 0 days rather than an exception.
  EXPECT_EQ(vcl::DaysInAMonth(2023, 13), 0);
  EXPECT_EQ(vcl::DaysInMonth(vcl::EncodeDate(2024, 2, 10) + 0.5), 29);
  EXPECT_EQ(vcl::DayOfWeek(0), 7);                              // Saturday
  EXPECT_EQ(vcl::DayOfWeek(vcl::EncodeDate(2024, 1, 7)), 1);    // Sunday
  // Only the day part counts: -1.25 lies on day -1, 1899-12-29.
  EXPECT_EQ(vcl::DayOfWeek(-1.25), 6);                          // 1899-12-29, Friday
}

TEST(DateUtilsTest, TextFormat) {
  // Milliseconds are printed, as three digits, only when nonzero: 45 ms shows as .045.
  struct Case {
    double Value;
    const char* Text;
  } cases[] = {
      {vcl::EncodeDate(2024, 3, 5) + vcl::EncodeTime(7, 8, 9, 0), "2024-03-05 07:08:09"},
      {vcl::EncodeDate(2024, 3, 5) + vcl::EncodeTime(7, 8, 9, 45), "2024-03-05 07:08:09.045"},
      {vcl::EncodeDate(2024, 3, 5), "2024-03-05 00:00:00"},
      {vcl::EncodeDate(1, 1, 1), "0001-01-01 00:00:00"},
      {vcl::EncodeDate(9999, 12, 31) + vcl::EncodeTime(23, 59, 59, 999), "9999-12-31 23:59:59.999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vcl::DateTimeToStr(c.Value), c.Text);
    EXPECT_EQ(double(vcl::StrToDateTime(c.Text)), c.Value) << c.Text;
  }
  EXPECT_EQ(vcl::DateToStr(vcl::EncodeDate(2024, 3, 5) + 0.5), "2024-03-05");
  EXPECT_EQ(vcl::TimeToStr(0.5), "12:00:00");
}

TEST(DateUtilsTest, StrToDateTimeAcceptsPartsAndRejectsJunk) {
  const double d = vcl::EncodeDate(2024, 3, 5);
  struct Case {
    // Fractions are read as decimals of a second (.5 is 500 ms, .05 is 50 ms), and a time alone
    // lands on day 0. An hour without minutes, a trailing dot or colon, four fraction digits,
    // slashes, a sign, year 0, five-digit years and trailing text are rejected.
    const char* Text;
    bool Ok;
    double Value;
  } cases[] = {
      {"2024-03-05", true, d},
      {"2024-3-5", true, d},
      {"  2024-03-05  ", true, d},
      {"2024-03-05 10:30", true, d + vcl::EncodeTime(10, 30, 0, 0)},
      {"2024-03-05T10:30:15", true, d + vcl::EncodeTime(10, 30, 15, 0)},
      {"2024-03-05   10:30:15.5", true, d + vcl::EncodeTime(10, 30, 15, 500)},
      {"2024-03-05 10:30:15.05", true, d + vcl::EncodeTime(10, 30, 15, 50)},
      {"2024-03-05 10:30:15.123", true, d + vcl::EncodeTime(10, 30, 15, 123)},
      {"10:30", true, vcl::EncodeTime(10, 30, 0, 0)},
      {"23:59:59.999", true, vcl::EncodeTime(23, 59, 59, 999)},
      {"1899-12-29 06:00", true, -1.25},
      {"", false, 0},
      {"   ", false, 0},
      {"2024-02-30", false, 0},
      {"2024-13-01", false, 0},
      {"0000-01-01", false, 0},
      {"12024-01-01", false, 0},
      {"2024-03-05 24:00", false, 0},
      {"2024-03-05 10:60", false, 0},
      {"2024-03-05 10:30:15.1234", false, 0},
      {"2024-03-05 10:30:15.", false, 0},
      {"2024-03-05 10", false, 0},
      {"2024-03-05x", false, 0},
      {"2024-03-05 10:30 x", false, 0},
      {"2024/03/05", false, 0},
      {"10:30:", false, 0},
      {"-2024-03-05", false, 0},
  };
  for (const Case& c : cases) {
    // Started at 99.0 so a failed parse can be seen to leave it unchanged.
    vcl::TDateTime v = 99.0;
    EXPECT_EQ(vcl::TryStrToDateTime(c.Text, v), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(double(v), c.Value) << c.Text;
    } else {
      EXPECT_EQ(double(v), 99.0) << c.Text;
    }
  }
  try {
    vcl::StrToDateTime("abc");
    FAIL() << "no exception";
  } catch (const vcl::EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid date and time");
  }
}

TEST(DateUtilsTest, TextRoundTripsAtMillisecondPrecision) {
  // The fixed seed keeps the 5000 random stamps the same on every run.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> day(-693593, 2958465);
  std::uniform_int_distribution<int32_t> ms(0, vcl::MSecsPerDay - 1);
  for (int i = 0; i < 5000; ++i) {
    const vcl::TTimeStamp ts{ms(rng), static_cast<int32_t>(day(rng) + vcl::DateDelta)};
    const vcl::TDateTime v = vcl::TimeStampToDateTime(ts);
    const std::string s = vcl::DateTimeToStr(v);
    // Going through text and back must give the same day and millisecond, so the text keeps full
    // millisecond precision.
    const vcl::TTimeStamp back = vcl::DateTimeToTimeStamp(vcl::StrToDateTime(s));
    ASSERT_EQ(back.Date, ts.Date) << s;
    ASSERT_EQ(back.Time, ts.Time) << s;
  }
}

TEST(DateUtilsTest, NowIsTheLocalWallClock) {
  // The clock is read before Now and truncated to whole seconds, so expected can only be at or
  // below Now.
  const std::time_t before = std::time(nullptr);
  const vcl::TDateTime now = vcl::Now();
  std::tm local{};
  localtime_r(&before, &local);
  const double expected =
      double(vcl::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) +
      double(vcl::EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, 0));
  EXPECT_GE(double(now), expected);
  // Allows up to 5 seconds between the two clock reads.
  EXPECT_LT(double(now), expected + 5.0 / vcl::SecsPerDay);
  const double today = vcl::Date();
  EXPECT_EQ(today, std::trunc(today));
  const double time = vcl::Time();
  EXPECT_GE(time, 0.0);
  EXPECT_LT(time, 1.0);
}

TEST(DateUtilsTest, TimeStampsAsMillisecondsRoundTrip) {
  // TimeStampToMSecs is Date × 86400000 + Time; 0001-01-01 is Date 1, so its midnight is 86400000.
  struct Case {
    vcl::TTimeStamp Stamp;
    double MSecs;
  } cases[] = {
      {{0, 1}, 86400000.0},                                   // 0001-01-01
      {{0, vcl::DateDelta}, 693594.0 * 86400000.0},           // 1899-12-30
      {{49530250, 693000}, 693000.0 * 86400000.0 + 49530250}, // before 1899
      {{86399999, 3652059}, 3652059.0 * 86400000.0 + 86399999}, // 9999-12-31 end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vcl::TimeStampToMSecs(c.Stamp), c.MSecs);
    const vcl::TTimeStamp back = vcl::MSecsToTimeStamp(c.MSecs);
    EXPECT_EQ(back.Date, c.Stamp.Date);
    EXPECT_EQ(back.Time, c.Stamp.Time);
  }
  // A fraction of a millisecond does not carry into Time: 86401000.4 gives Date 1 and Time 1000.
  EXPECT_EQ(vcl::MSecsToTimeStamp(86400000.4 + 1000).Time, 1000);
  // 0 and 86399999 both fall on Date 0, and 3652060 days is one past Date 3652059, the last day
  // 9999-12-31.
  for (double bad : {0.0, 86399999.0, -1.0, 3652060.0 * 86400000.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
    EXPECT_THROW(vcl::MSecsToTimeStamp(bad), vcl::EConvertError) << bad;
}

}  // namespace
