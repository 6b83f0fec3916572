// The listening side both fake services share: every request to one handler, on 127.0.0.1.
#pragma once

#include <httplib.h>

#include <thread>

namespace wd::fake {

// Route every method and path of server to handler, bind the server to a free port on 127.0.0.1
// and run its accept loop on thread. Return the port once the loop runs, or 0 when no port could be
// bound or the loop did not start; thread is started only when a port was bound.
int ServeOnLoopback(httplib::Server& server, const httplib::Server::Handler& handler, std::thread& thread);

}  // namespace wd::fake
