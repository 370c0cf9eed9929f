#include <gtest/gtest.h>

#include "source_db/connect_text.h"

namespace tally::db {
namespace {

TEST(RedactConnectText, EveryPasswordIsShownAsStars) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"DSN=Office", "DSN=Office"},
      {"DSN=Office;UID=tally;PWD=secret", "DSN=Office;UID=tally;PWD=***"},
      {"Driver={PostgreSQL Unicode};Server=db;Username=tally;Password=secret;Port=5432",
       "Driver={PostgreSQL Unicode};Server=db;Username=tally;Password=***;Port=5432"},
      // Any case, blanks around the key and the value.
      {"dsn=Office; pwd = secret ;uid=x", "dsn=Office; pwd = *** ;uid=x"},
      {"PASSWORD=secret", "PASSWORD=***"},
      // Any key that names a password or another secret.
      {"SSLPassword=a;Passwd=b;KeyStorePwd=c;pass=d;ClientSecret=e;AccessToken=f;Passport=g",
       "SSLPassword=***;Passwd=***;KeyStorePwd=***;pass=***;ClientSecret=***;AccessToken=***;Passport=g"},
      // Braced: ";" belongs to the value, "}}" is a "}" of it.
      {"PWD={se;cr=et};Port=1", "PWD=***;Port=1"},
      {"PWD={a}}b;c}}};Port=1", "PWD=***;Port=1"},
      {"PWD={a}};Port=1}", "PWD=***"},
      {"PWD={never closed;Port=1", "PWD=***"},
      {"Server={a;b};PWD={x}", "Server={a;b};PWD=***"},
      // A brace that a driver might end early: the rest is hidden too.
      {"PWD={ab}cd;Port=1", "PWD=***;Port=1"},
      // A password cut at a ";" it was meant to hold: its rest is hidden.
      {"PWD=se;cret;Port=1", "PWD=***;***;Port=1"},
      {"Password=;Port=1", "Password=***;Port=1"},
      {"PWD=a;PWD=b", "PWD=***;PWD=***"},
      {"Database=/home/pwd/x.db;Driver=SQLite3", "Database=/home/pwd/x.db;Driver=SQLite3"},
      {"", ""},
      {";;", ";;"},
      {"Office", "Office"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactConnectText(c.text), c.shown) << c.text;
}

TEST(ConnectValue, FindsAKeyWhateverItsCaseAndUnbracesItsValue) {
  EXPECT_EQ(ConnectValue("dsn = Office ;PWD=x", "DSN"), "Office");
  EXPECT_EQ(ConnectValue("Driver={MariaDB Unicode};Server=x", "driver"), "MariaDB Unicode");
  EXPECT_EQ(ConnectValue("Driver={a}}b;c};DSN=x", "Driver"), "a}b;c");
  EXPECT_EQ(ConnectValue("PWD={DSN=y};DSN=x", "DSN"), "x");
  EXPECT_EQ(ConnectValue("DSN=x;DSN=y", "DSN"), "x");
  EXPECT_FALSE(ConnectValue("Driver=SQLite3;Database=a.db", "DSN"));
}

TEST(WithConnectValue, SetsTheFirstAttributeOfTheKeyOrAddsOne) {
  const struct {
    const char* text;
    const char* with;
  } cases[] = {
      {"Driver=SQLite3;Timeout=4000;Database=a.db", "Driver=SQLite3;Timeout=1;Database=a.db"},
      {"timeout = 4000 ;Database=a.db", "timeout = 1 ;Database=a.db"},
      {"Timeout={4;0}}0};Timeout=5", "Timeout=1;Timeout=5"},
      {"PWD={Timeout=9};Timeout=", "PWD={Timeout=9};Timeout=1"},
      {"Driver=SQLite3;Database=a.db", "Driver=SQLite3;Database=a.db;Timeout=1"},
      {"DSN=Office;", "DSN=Office;Timeout=1"},
      {"", "Timeout=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithConnectValue(c.text, "Timeout", "1"), c.with) << c.text;
}

}  // namespace
}  // namespace tally::db
