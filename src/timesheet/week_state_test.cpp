/*
 * Checks the week rules of week_state.h as tables of cases, and each case names itself in any
 * failure message. Action plans and save refusals are driven from WeekCounts built in field order:
 * {rows_of_type, approved_of_type, approved_in_week, invoice_of_type}. Booking and reason texts
 * are written and read back through their paired functions. Audit-row cases build WeekTransition
 * lists, some of whose rows share one timestamp so that read order carries no meaning. They check
 * which rejection stands and what a week holds booked.
 */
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
    // An acted plan must carry no message and a refused one must explain itself, so every refusal
    // path is checked for text.
    EXPECT_EQ(p.message.empty(), c.act) << c.name << ": " << p.message;
  }
}

TEST(WeekState, SaveIsRefusedWhileAnyRowIsApproved) {
  EXPECT_EQ(SaveRefusal({3, 0, 0}), "");
  EXPECT_EQ(SaveRefusal({0, 0, 0}), "");
  // The type has no rows, yet an approved row of another type still refuses the save.
  EXPECT_NE(SaveRefusal({0, 0, 1}).find("must reject it first"), std::string::npos);
  // Invoiced time, approved or not, is not the employee's to change.
  EXPECT_EQ(SaveRefusal({3, 0, 0, "0004"}),
            "This week's time is invoiced (invoice 0004): only an administrator can change it, "
            "in the data manager.");
  // Approved and invoiced together: the approval refusal wins.
  EXPECT_NE(SaveRefusal({3, 3, 3, "0004"}).find("must reject it first"), std::string::npos);
  EXPECT_EQ(ApprovedNote("max", "2024-03-06 10:00:00"),
            "Approved by max on 2024-03-06 10:00:00. The week is read-only until a manager "
            "rejects it.");
}

TEST(WeekState, BookingDetailsRoundTrip) {
  // 1.0 / 3 has no short decimal form, so values are compared within 1e-12 rather than exactly.
  for (double hours : {5.0, -2.5, 0.0, 0.25, -40.0, 1.0 / 3}) {
    // Starts at 99, so a parse that reports success without writing hours would be caught.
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
  // A missing sign, a sign without digits, trailing characters, a capitalised prefix and unrelated
  // text must all be refused.
  for (const char* other : {"", "banked", "banked 5", "banked +", "banked +5x", "Banked +5",
                            "hours: 5", "banked +abc"})
    EXPECT_FALSE(ParseBooking(other, h)) << other;
}

TEST(WeekState, RejectionReasonRoundTrip) {
  static const struct {
    const char* booking;
    const char* reason;
    const char* details;
  } cases[] = {
      {"", "", ""},
      {"banked -2.5", "", "banked -2.5"},
      {"", "Friday is missing", "reason: Friday is missing"},
      {"banked -2.5", "Friday is missing", "banked -2.5; reason: Friday is missing"},
      {"", "reason: twice; reason: again", "reason: reason: twice; reason: again"},
      {"banked +1", "a; b", "banked +1; reason: a; b"},
  };
  // Each case is checked in both directions. The case whose reason itself starts with "reason: "
  // shows that only the first label is removed.
  for (const auto& c : cases) {
    EXPECT_EQ(RejectionDetails(c.booking, c.reason), c.details) << c.details;
    EXPECT_EQ(RejectionReason(c.details), c.reason) << c.details;
    double h = 0;
    // ParseBooking must find a booking exactly when the case's booking part is non-empty, even
    // with a reason appended.
    EXPECT_EQ(ParseBooking(c.details, h), *c.booking != '\0') << c.details;
  }
  // Details of other rows hold no reason.
  for (const char* other : {"banked +5", "note; reason: x", "Reason: x", "changed Hours"})
    EXPECT_EQ(RejectionReason(other), "") << other;
}

TEST(WeekState, ReasonsAreKeptClean) {
  static const struct {
    std::string in, out;
  } cases[] = {
      {"  Friday missing \n", "Friday missing"},
      {"line one\r\nline two", "line one  line two"},
      {"\t\n ", ""},
      {std::string(600, 'x'), std::string(kMaxReasonBytes, 'x')},
      // A two-byte character across the limit is dropped whole.
      {std::string(kMaxReasonBytes - 1, 'x') + "\xc3\xa9", std::string(kMaxReasonBytes - 1, 'x')},
  };
  // Covers trimmed line breaks, "\r\n" becoming two spaces, an all-blank reason, and truncation
  // both at a plain byte and before a multi-byte character.
  for (const auto& c : cases) EXPECT_EQ(CleanReason(c.in), c.out) << c.in;
}

TEST(WeekState, ARejectionStandsUntilTheWeekMovesOn) {
  using T = WeekTransition;
  const T sub{"submitted timesheet", "ann", "2024-03-08 09:00:00", ""};
  const T rej{"rejected timesheet", "max", "2024-03-08 10:00:00", "reason: Friday"};
  // Shares the submission's timestamp, so these two rows have no sure order.
  const T rej_same_second{"rejected timesheet", "max", "2024-03-08 09:00:00", ""};
  const T resub{"submitted timesheet", "ann", "2024-03-08 11:00:00", ""};
  static const struct {
    const char* name;
    std::vector<T> rows;
    bool unsubmitted;
    const char* who;  // nullptr: not rejected
  } cases[] = {
      {"no history", {}, true, nullptr},
      {"submitted", {sub}, false, nullptr},
      {"rejected", {sub, rej}, true, "max"},
      {"submitted again", {sub, rej, resub}, false, nullptr},
      {"rejected in the second of the submission", {sub, rej_same_second}, true, "max"},
      {"read in the other order", {rej_same_second, sub}, true, "max"},
      {"same second but the week is submitted", {rej_same_second, sub}, false, nullptr},
  };
  // "read in the other order" puts the rejection first, and it still counts because it shares the
  // newest time. The same rows with unsubmitted false give nullptr.
  for (const auto& c : cases) {
    const T* r = CurrentRejection(c.rows, c.unsubmitted);
    EXPECT_EQ(r ? r->who : std::string("-"), c.who ? c.who : "-") << c.name;
  }
  EXPECT_EQ(RejectedNote(rej),
            "Rejected by max on 2024-03-08 10:00:00. Correct the week and submit it again. Reason: "
            "Friday");
  // Details with no reason add no "Reason:" sentence.
  EXPECT_EQ(RejectedNote(rej_same_second),
            "Rejected by max on 2024-03-08 09:00:00. Correct the week and submit it again.");
}

// A rejection takes back what the week holds booked, whatever order rows of
// one second come in; a week with approvals older than the record goes by
// the last recorded one, or the caller works it out.
TEST(WeekState, WhatAWeekHoldsBooked) {
  using T = WeekTransition;
  // Every row shares one timestamp, so no case can rely on the order of its rows.
  const char* const kAt = "2024-03-08 10:00:00";
  const T sub{"submitted timesheet", "ann", kAt, ""};
  // Empty Details stand for an approval from before amounts were recorded; old_rejection carries a
  // reason but no booking.
  const T old_approval{"approved timesheet", "max", kAt, ""};
  const T old_rejection{"rejected timesheet", "max", kAt, "reason: late"};
  const T approve8{"approved timesheet", "max", kAt, "banked +8"};
  const T reject8{"rejected timesheet", "max", kAt, "banked -8; reason: Friday"};
  const T approve2{"approved timesheet", "eve", kAt, "banked +2.5"};
  const T approve0{"approved timesheet", "eve", kAt, "banked +0"};
  const T approve_tenth{"approved timesheet", "max", kAt, "banked +0.1"};
  const T reject_tenth{"rejected timesheet", "max", kAt, "banked -0.1"};
  const T approve_fifth{"approved timesheet", "max", kAt, "banked +0.2"};
  static const struct {
    const char* name;
    std::vector<T> rows;
    std::optional<double> taken_back;  // nullopt: nothing recorded to go by
    double approval_books;             // a new approval of a 45-hour week, 40 standard
  } cases[] = {
      {"no rows", {}, std::nullopt, 5},
      {"approved before amounts were recorded", {sub, old_approval}, std::nullopt, 5},
      {"an older approval taken back, then a recorded one",
       {sub, old_approval, old_rejection, sub, approve8}, 8, 5},
      {"an older approval taken back with a record, then a recorded one",
       {old_approval, reject8, approve2}, 2.5, 5},
      {"one approval", {sub, approve8}, 8, -3},
      {"approved, rejected, approved again", {sub, approve8, reject8, sub, approve2}, 2.5, 2.5},
      {"the same rows of one second in another order",
       {approve2, reject8, sub, approve8, sub}, 2.5, 2.5},
      {"everything taken back", {approve8, reject8}, 0, 5},
      {"a rejection without a booking leaves it", {approve8, old_rejection}, 8, -3},
      {"a second approval that booked nothing", {approve8, approve0}, 8, -3},
      {"amounts that do not add up in binary",
       {approve_tenth, reject_tenth, approve_fifth}, 0.2, 4.8},
  };
  // Traces: "one approval" holds 8, takes back 8 and books 5 - 8 = -3. In "an older approval taken
  // back, then a recorded one" the old approval is unrecorded, so it takes back the last recorded
  // 8 and books the full 5. In "the same rows of one second in another order" the held amount is
  // 2.5 - 8 + 8 = 2.5.
  for (const auto& c : cases) {
    const WeekBooking booking = BookingOfWeek(c.rows);
    const std::optional<double> back = RejectionTakesBack(booking);
    EXPECT_EQ(back.has_value(), c.taken_back.has_value()) << c.name;
    if (back && c.taken_back) {
      // Exact equality works because BookingOfWeek rounds the sum: 0.1 - 0.1 + 0.2 gives exactly
      // the double 0.2, and 5 - 0.2 rounds to 4.8.
      EXPECT_EQ(*back, *c.taken_back) << c.name;
    }
    EXPECT_EQ(ApprovalBooking(45, 40, booking), c.approval_books) << c.name;
  }
  // Without a standard week nothing is booked.
  EXPECT_EQ(ApprovalBooking(45, 0, BookingOfWeek({approve8})), 0);
  // With only submitted and rejection rows, approval stays false, so RejectionTakesBack would give
  // nullopt.
  EXPECT_FALSE(BookingOfWeek({sub, old_rejection}).approval);
}

}  // namespace
