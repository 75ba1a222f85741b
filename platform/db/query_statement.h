#pragma once

// The prepared statements behind a Query; only platform/db's query files
// include this.

#include "platform/db/fb_client.h"
#include "platform/db/field_codec.h"
#include "platform/db/named_params.h"
#include "platform/db/query.h"

#include <vector>

namespace tally::db {

struct Query::Column : codec::ColumnShape {
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

struct Query::Prepared {
    fb::Ref<Firebird::IStatement> statement;
    NamedParams params;
    bool hasCursor = false;
    // Output: the server's own description of the result.
    fb::Ref<Firebird::IMessageMetadata> outMeta;
    unsigned outLength = 0;
    std::vector<Column> columns;
    // Input: the longest text each parameter is described with, and the
    // message built for the types last bound.
    std::vector<unsigned> describedTextLength;
    fb::Ref<Firebird::IMessageMetadata> inMeta;
    unsigned inLength = 0;
    std::vector<std::pair<unsigned, unsigned>> inShape; // (type, length)
    std::vector<unsigned> inOffsets;
    std::vector<unsigned> inNullOffsets;

    Prepared() = default;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared()
    {
        inMeta.reset();
        outMeta.reset();
        if (statement) {
            fb::Status st;
            statement->free(&st);
            statement.ended(st.failed());
        }
    }
};

} // namespace tally::db
