// The codes the call interface answers and their texts. A failure of the
// engine maps by its kind; the codes of the call interface's own checks
// are named here. Every code answered has a text (oerhms).
#pragma once

#include <string_view>

#include "platform/sqlstandin/SqlError.h"

namespace oraclecall::codes {

constexpr int uniqueKey = 1;
constexpr int resourceBusy = 54;
constexpr int internal = 600;
constexpr int invalidStatement = 900;
constexpr int invalidIdentifier = 904;
constexpr int inconsistentTypes = 932;
constexpr int missingTable = 942;
constexpr int invalidCursor = 1001;
constexpr int fetchOutOfSequence = 1002;
constexpr int noStatementParsed = 1003;
constexpr int defaultUserRefused = 1004;
constexpr int notInSelectList = 1007;
constexpr int notAllBound = 1008;
constexpr int badArgument = 1010;
constexpr int notLoggedOn = 1012;
constexpr int invalidLogon = 1017;
constexpr int illegalVariable = 1036;
constexpr int noMoreRows = 1403;
constexpr int fetchedNull = 1405;
constexpr int truncated = 1406;
constexpr int numericOverflow = 1426;
constexpr int integerOverflow = 1455;
constexpr int invalidNumber = 1722;
constexpr int invalidDate = 1861;
constexpr int unknownSequence = 2289;
constexpr int unknownObject = 4043;
constexpr int blockFailed = 6550;
constexpr int unknownServer = 12154;
constexpr int connectionClosed = 12537;

}  // namespace oraclecall::codes

namespace oraclecall {

// The code a failure of the engine answers.
int codeFor(const sqlstandin::SqlError& error);

// The text of a code (its absolute value); empty for a code never answered.
std::string_view errorText(int code);

}  // namespace oraclecall
