#pragma once

#include <QString>
#include <optional>

#include "base/DateTime.h"

// The rules of one night's rent, apart from the tables they are read from: who owes it, how many
// persons are charged for, which price applies, how the invoice line describes it and how the
// ledger rounds it.
namespace wadrin::rules {

// Whether a room owes the posting date's rent: a guest who entered before the posting date has
// had a night; one who entered on it has had one only when the room's earliest entry time lies
// before 06:00:00 or after 13:59:59. The entry time is compared as it stands: a TIME value beyond
// a day (30:00:00) or below zero (-08:00:00) is not folded into one day, so it lies outside the
// limits and the room is charged.
bool isRentDue(DateTimeValue entryDate, DateTimeValue postingDate, DateTimeValue earliestEntry);

// The persons charged for: the room's occupancy, at least one.
int chargedPersons(int occupancy);

// The Price column that holds a room's price for the given number of persons: Price for one,
// Price2 to Price5 for two to five, Price6 for six or more. A count below 1 cannot come from the
// posting run; should one arrive anyway, it is charged as one person rather than failing the run.
const char* basePriceColumn(int persons);

// The SpecialPrice column of an agency's price: Price1 for one person, Price2 for any other count.
const char* agencyPriceColumn(int persons);

// The amount to charge for one night and whether a cash or master-account price decided it.
struct ChargeAmount {
    double amount = 0.0;
    int specialPriceFlag = 0;
};

// The prices found for one night: the base price, and each special price where its table has
// one that applies.
struct FoundPrices {
    double base = 0.0;
    std::optional<double> agency;
    std::optional<double> cash;
    std::optional<double> masterAccount;
};

// Each price found replaces the amount outright, so the last one wins: master account over the
// room's cash price over the agency price over the base price. Only a cash or master-account
// price sets the flag.
ChargeAmount chargeFor(const FoundPrices& prices);

// A charge written from 00:00:00 to 06:00:00 (both included, to the millisecond) is a late entry.
bool isLateEntry(DateTimeValue timeOfDay);

// The invoice line's description: the branch's prefix, a blank, the room number, a blank,
// "ليوم " and the posting date as the workstation writes a short date.
QString chargeDescription(bool lateEntry, int roomNo, const QString& postingDate);

// The ledger takes debit lines for the service codes 1 to 49, 55 and 56 only.
bool takesLedgerLine(int serviceCode);

// The ledger's DEBIT: the amount rounded to four decimals from its exact binary value, then to
// three, each tie going to the even digit.
double ledgerDebit(double amount);

}  // namespace wadrin::rules
