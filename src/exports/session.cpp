/*
 * Opens the database connection that a session holds, and turns a failure to open it into an
 * explanation for a person. The constructor lets no half-open session exist: Open() catches the
 * driver's error and throws DatabaseOpenError with the text tried, the driver's words and advice
 * chosen from the connection text and the error.
 */
#include "exports/session.h"

#include "platform/odbc_setup.h"
#include "source_db/connect_text.h"

namespace tally {
namespace {

db::Connection Open(const Settings& settings) {
  try {
    return db::Connection(settings.connect_text, settings.year_window, settings.db_timeout);
  } catch (const db::Error& e) {
    throw DatabaseOpenError(ExplainOpenFailure(settings.connect_text, e));
  }
}

}  // namespace

ExportSession::ExportSession(Settings settings)
    : settings_(std::move(settings)), connection_(Open(settings_)) {}

OpenFailure ExplainOpenFailure(const std::string& connect_text, const db::Error& e) {
  OpenFailure f{db::RedactConnectText(connect_text), e.driver_message(), {}};
  constexpr const char* kSee = "; see the README.";
  const auto dsn = db::ConnectValue(connect_text, "DSN");
  const auto driver = db::ConnectValue(connect_text, "Driver");
  std::string defined;  // the data sources that exist, after a name that does not
  // A data source name is looked at first, so a text with both DSN and Driver gets the advice for
  // the data source.
  if (dsn && !dsn->empty()) {
    // IM002 is ODBC's state for a data source name not found; other states mean the name may be
    // right and its contents wrong.
    if (e.sqlstate() == "IM002") {
      f.advice = "Define the data source \"" + *dsn + "\" " + platform::kWhereDataSourcesAre +
                 ", or start the program with --connect";
      // A name mistyped shows beside those that exist.
      const std::vector<std::string> names = db::DataSourceNames();
      defined = names.empty() ? " No data source is defined here." : " The data sources defined here are: ";
      for (std::size_t i = 0; i < names.size(); ++i) defined += (i == 0 ? "" : ", ") + names[i];
      if (!names.empty()) defined += ".";
    } else {
      f.advice = "Check the data source \"" + *dsn + "\" " + platform::kWhereDataSourcesAre +
                 " (the database, server, user and password it names), or start the program with --connect";
    }
  } else if (driver && !driver->empty()) {
    // This is unixODBC's wording when a driver's library cannot be loaded.
    if (f.driver.find("Can't open lib") != std::string::npos)
      f.advice = "Install the ODBC driver \"" + *driver + "\" (the installed drivers are named " +
                 platform::kWhereDriversAre + "), or start the program with another --connect";
    else
      f.advice = "Check the connection text given with --connect (the database, server, user "
                 "and password it names)";
  } else {
    f.advice = "Name a data source (DSN=Office) or a driver (Driver=...) in --connect";
  }
  // The list of data sources follows the full stop in kSee, as a sentence of its own.
  f.advice += std::string(kSee) + defined;
  return f;
}

}  // namespace tally
