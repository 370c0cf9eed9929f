#pragma once

#include "exports/steps.h"
#include "source_db/database.h"

namespace tally {

// Texts of the database whose bytes are not UTF-8 (see db::InvalidTexts),
// met while a run reads: each is a problem of the run that names the table,
// the column, the key of the row that holds it and its bytes, and what the
// file has of it ("customerdetail.cname of ccode 7, addcode 1 is not UTF-8:
// its bytes 42 61 64 80 were read as "Bad€""), each byte that is not UTF-8
// read as Windows-1252. Two texts that differ in such bytes alone stay apart.
//
// Forgets what was met on the connection before the run.
void ForgetInvalidTexts(db::Connection& c);
// Reports what the run met, after its last read.
void ReportInvalidTexts(db::Connection& c, StepWriter& w);

}  // namespace tally
