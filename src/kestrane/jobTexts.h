#pragma once

#include "dcp/summary.h"
#include "handler/handler.h"
#include "jobRunner.h"

#include <QString>

// What the window says about a package and a job: the package's line under
// its field, and the completion box's texts. Messages of the library that
// name a command-line option name the window's field instead.
namespace jobTexts {

// The message with each command-line option it names ("--cpl ID") put as
// the window's field that does the same.
QString inWindowTerms(const QString& message);

// One line on a package: its standard, title, reels, duration, whether it is
// encrypted, and the subtitle languages it holds already.
QString packageLine(const dcp::Summary& summary);

// The completion box's informative text: how to see more, how many warnings,
// and after a package update or a version file its new composition and folder.
QString informativeText(const handler::Job& job, const JobOutcome& outcome);

// The completion box's details: the absolute subtitle output, the timing, the
// backups' folder after a package update, and every warning.
QString detailedText(const handler::Job& job, const JobOutcome& outcome);

// "Warnings:" and every warning, one a line.
QString warningsText(const QStringList& warnings);

}  // namespace jobTexts
