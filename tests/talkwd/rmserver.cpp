// Registers the test record manager for the whole binary.
#include "rmserver.h"

namespace rmtest {

namespace {
Server* const the_server =
    static_cast<Server*>(::testing::AddGlobalTestEnvironment(new Server));
}  // namespace

Server* server() { return the_server; }

}  // namespace rmtest
