#pragma once

#include <QString>
#include <vector>

#include "base/DateTime.h"
#include "posting/PostingInputs.h"

namespace wadrin {

class Session;
struct ChargePlan;

// Something about a room that the night auditor should look at before the posting.
struct PreviewFinding {
    enum class Kind {
        NoPriceRow,          // resident, but the room has no Price row: the posting skips it
        ZeroCharge,          // charged, for nothing
        AgencyWithoutPrice,  // an agency guest whose agency has no price for the room's type
        NullPrice,           // the price that decides the charge is NULL (charged as 0)
        DisagreeingRows,     // a price table holds several rows for the room that disagree
    };
    Kind kind;
    int room = 0;
    QString text;  // what is wrong, naming the room
};

// One resident room as a posting at the window's opening would treat it.
struct PreviewRoom {
    int room = 0;
    int persons = 0;
    bool charged = false;
    QString reason;          // why charged or not
    double basePrice = 0.0;  // the cash price or the Price column for the persons
    QString source;          // the price that decides: persons, agency, cash or master
    double amount = 0.0;     // what is charged; 0 when not charged
    int flag = 0;            // the invoice line's special-price flag
    int agencyId = 0;
    int masterAccount = 0;
};

// What a posting starting as the window opens on the date would charge with the rows as they stand.
struct PostingPreview {
    DateTimeValue date = 0;
    std::vector<DateTimeValue> markerTimes;  // when the date was already posted; empty if not
    std::vector<PreviewRoom> rooms;          // ascending by room
    std::vector<PreviewFinding> findings;    // ascending by room
    int roomsCharged = 0;
    double total = 0.0;
};

// The moment of day a preview plans at: the start of the posting window.
DateTimeValue previewTimeOfDay();

// The preview of one slice of the posting: its rooms and findings, from the same inputs and the
// same plan the posting writes.
void addToPreview(PostingPreview& preview, const PostingInputs& inputs, const ChargePlan& plan);

// Reads the date's inputs with the posting's own reads, slice by slice, and plans them with its
// own rules at the window's opening, in slices of roomsPerSlice rooms as the posting reads them.
// Reads only: no lock, no transaction, nothing written. Raises the database's error when a table
// cannot be read.
PostingPreview previewPosting(Session& session, DateTimeValue date,
                              int roomsPerSlice = kRoomsPerSlice);

}  // namespace wadrin
