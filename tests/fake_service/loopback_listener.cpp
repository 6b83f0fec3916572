// The listening side both fake services share (see loopback_listener.hpp).
#include "fake_service/loopback_listener.hpp"

#include <chrono>
#include <string>

namespace wd::fake {

int ServeOnLoopback(httplib::Server& server, const httplib::Server::Handler& handler, std::thread& thread) {
  const std::string any_path = "[\\s\\S]*";
  server.Get(any_path, handler);
  server.Post(any_path, handler);
  server.Put(any_path, handler);
  server.Patch(any_path, handler);
  server.Delete(any_path, handler);
  server.Options(any_path, handler);

  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 0;
  thread = std::thread([&server] { server.listen_after_bind(); });
  // stop() only takes effect once the accept loop runs; wait for it so that stopping never hangs.
  for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return server.is_running() ? port : 0;
}

}  // namespace wd::fake
