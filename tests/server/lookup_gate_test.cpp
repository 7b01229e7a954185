// The bound on swarm lookups: a few per client, a cap in all.
#include "server/lookup_gate.h"

#include <gtest/gtest.h>

namespace vidmora::server {
namespace {

TEST(LookupGate, EachClientGetsAFewPlacesAndAllTogetherACap) {
    LookupGate gate({2, 3});
    EXPECT_TRUE(gate.Enter(1));
    EXPECT_TRUE(gate.Enter(1));
    EXPECT_FALSE(gate.Enter(1)) << "past its own bound";
    EXPECT_TRUE(gate.Enter(2));
    EXPECT_FALSE(gate.Enter(3)) << "past the common cap, with a place of its own free";
    EXPECT_EQ(gate.InFlight(), 3);
    gate.Leave(1);
    EXPECT_TRUE(gate.Enter(3)) << "a place given back serves anyone";
    EXPECT_FALSE(gate.Enter(1));
    gate.Leave(7);  // a client that holds nothing changes nothing
    EXPECT_EQ(gate.InFlight(), 3);
    for (std::uint64_t c : {1, 2, 3}) gate.Leave(c);
    EXPECT_EQ(gate.InFlight(), 0);
    EXPECT_TRUE(gate.Enter(1)) << "a client whose places all came back starts afresh";
}

}  // namespace
}  // namespace vidmora::server
