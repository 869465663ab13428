#include "timesheet/week_state.h"

#include <gtest/gtest.h>

namespace {

TEST(WeekState, ActionsFollowTheWeek) {
  using A = WeekAction;
  static const struct {
    const char* name;
    A action;
    WeekCounts before;
    bool act;
    int bank;
  } cases[] = {
      {"submit", A::kSubmit, {3, 0, 0}, true, 0},
      {"submit an approved week", A::kSubmit, {3, 0, 2}, false, 0},
      {"approve books the week", A::kApprove, {3, 0, 0}, true, +1},
      {"approve again changes nothing", A::kApprove, {3, 3, 3}, false, 0},
      {"approve a type when another is approved: booked already", A::kApprove, {2, 0, 3}, true, 0},
      {"approve the rest of a half-approved type", A::kApprove, {3, 1, 1}, true, 0},
      {"reject an approved week takes it back", A::kReject, {3, 3, 3}, true, -1},
      {"reject one type of two approved keeps it booked", A::kReject, {3, 3, 5}, true, 0},
      {"reject a submitted week", A::kReject, {3, 0, 0}, true, 0},
      {"empty week: no approve", A::kApprove, {0, 0, 0}, false, 0},
      {"empty week: no reject", A::kReject, {0, 0, 2}, false, 0},
      {"empty week: no submit", A::kSubmit, {0, 0, 0}, false, 0},
  };
  for (const auto& c : cases) {
    const WeekPlan p = PlanWeekAction(c.action, c.before);
    EXPECT_EQ(p.act, c.act) << c.name;
    EXPECT_EQ(p.bank, c.bank) << c.name;
    EXPECT_EQ(p.message.empty(), c.act) << c.name << ": " << p.message;
  }
}

TEST(WeekState, SaveIsRefusedWhileAnyRowIsApproved) {
  EXPECT_EQ(SaveRefusal({3, 0, 0}), "");
  EXPECT_EQ(SaveRefusal({0, 0, 0}), "");
  EXPECT_NE(SaveRefusal({0, 0, 1}).find("must reject it first"), std::string::npos);
  EXPECT_EQ(ApprovedNote("max", "2024-03-06 10:00:00"),
            "Approved by max on 2024-03-06 10:00:00. The week is read-only until a manager "
            "rejects it.");
}

TEST(WeekState, BookingDetailsRoundTrip) {
  for (double hours : {5.0, -2.5, 0.0, 0.25, -40.0, 1.0 / 3}) {
    double back = 99;
    const std::string text = BookingDetails(hours);
    ASSERT_TRUE(ParseBooking(text, back)) << text;
    EXPECT_NEAR(back, hours, 1e-12) << text;
  }
  double h = 0;
  EXPECT_EQ(BookingDetails(5), "banked +5");
  EXPECT_EQ(BookingDetails(-2.5), "banked -2.5");
  EXPECT_TRUE(ParseBooking("banked -2.5; reason: hours missing", h));
  EXPECT_EQ(h, -2.5);
  for (const char* other : {"", "banked", "banked 5", "banked +", "banked +5x", "Banked +5",
                            "hours: 5", "banked +abc"})
    EXPECT_FALSE(ParseBooking(other, h)) << other;
}

}  // namespace
