// The setup tool on each backend, and the program that runs on what it made.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cgi_harness.h"

namespace {

class SetupCgi : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { site_ = std::make_unique<Installation>(GetParam()); }

  std::string Stored(const std::string& id) {
    return site_->Scalar("SELECT Password FROM Employees WHERE EmployeeID='" + id + "'");
  }

  std::unique_ptr<Installation> site_;
};

// The administrator's password is stored as the employee editor would store
// it: with hashes only, a plain value could never sign in.
TEST_P(SetupCgi, AdministratorSignsInUnderEveryHashingSetting) {
  static const struct {
    const char* hashing;
    const char* id;
    bool hashed;
  } cases[] = {{"0", "plain", false}, {"1", "upgrading", true}, {"2", "hashonly", true}};
  for (const auto& c : cases) {
    site_->SetIni("Options", "PasswordHashing", c.hashing);
    site_->Setup(std::string("admin ") + c.id + " s3cret");
    const std::string stored = Stored(c.id);
    EXPECT_EQ(stored.rfind("$argon2id$", 0) == 0, c.hashed) << c.hashing << ": " << stored;
    if (!c.hashed) EXPECT_EQ(stored, "s3cret");
    const std::string cookie = site_->Login(c.id, "s3cret");
    EXPECT_NE(site_->Get("Page=Menu&Action=tsheet", cookie).body.find("id=\"ts-grid\""),
              std::string::npos)
        << c.hashing;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, SetupCgi, ::testing::ValuesIn(TestBackends()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
