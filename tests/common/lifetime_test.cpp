/*
 * Checks that a guard is alive while its owner exists, and current only until the owner renews; a
 * default guard is neither.
 */
#include "common/lifetime.h"

#include <gtest/gtest.h>

#include <optional>

using namespace marigold;

TEST(Lifetime, GuardsFollowTheOwnerAndItsGenerations)
{
    EXPECT_FALSE(LifeGuard().alive());
    EXPECT_FALSE(LifeGuard().current());

    auto owner = std::make_optional<Lifetime>();
    const LifeGuard first = owner->guard();
    EXPECT_TRUE(first.alive());
    EXPECT_TRUE(first.current());

    const LifeGuard second = owner->renew();
    EXPECT_TRUE(first.alive());
    EXPECT_FALSE(first.current()) << "overtaken by the new generation";
    EXPECT_TRUE(second.current());
    EXPECT_TRUE(owner->guard().current());

    // Destroying the owner ends both guards, including the one that was still current.
    owner.reset();
    for (const LifeGuard &guard : {first, second}) {
        EXPECT_FALSE(guard.alive());
        EXPECT_FALSE(guard.current());
    }
}
