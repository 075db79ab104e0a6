// Photos recompressed by a pool and taken back by their tickets: each ticket gives its own
// photo's result or its own error, in whatever order they are taken, with workers or without.

#include <gtest/gtest.h>

#include <vector>

#include "JpegFixtures.h"
#include "core/Errors.h"
#include "photos/RecompressionPool.h"

namespace patrimonio {

TEST(RecompressionPool, EachTicketGivesItsOwnPhotoOrItsOwnErrorInAnyOrder) {
    const std::vector<QByteArray> stored = {
        test::makeJpeg({64, 48}), QByteArray("not a photo"), test::makeJpeg({48, 64}),
        test::makeJpeg({80, 30, test::Layout::Ycc444, true}), test::makeJpeg({30, 30})};
    for (const int workers : {0, 1, 3}) {
        SCOPED_TRACE(workers);
        RecompressionPool pool(workers);
        EXPECT_EQ(pool.workers(), workers);
        std::vector<RecompressionPool::Ticket> tickets;
        for (const QByteArray& photo : stored) tickets.push_back(pool.submit(60, photo));
        // The last one is no longer wanted; the first is waited for before it is taken.
        pool.discard(tickets.back());
        pool.wait(tickets.front());
        EXPECT_TRUE(pool.ready(tickets.front()));
        for (int i = 3; i >= 0; --i) {
            if (i == 1) {
                EXPECT_THROW(pool.take(tickets[i]), AppError);
                continue;
            }
            const RecompressedPhoto photo = pool.take(tickets[i]);
            EXPECT_EQ(photo.jpeg, recompressInMemory(60, stored[i]).jpeg) << "photo " << i;
        }
    }
}

}  // namespace patrimonio
