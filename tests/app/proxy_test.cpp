// Which proxy a connection takes: proxy addresses, the system's per-scheme list
// and bypass list, curl's no_proxy, loopback, and what names the run's proxy.
#include "app/proxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "app/service_endpoint.h"
#include "platform/proxy.h"
#include "support/real_proxy.h"

namespace {

std::string chosen(const std::optional<app::ProxyServer>& proxy) { return proxy ? proxy->address() : "direct"; }

TEST(Proxy, AddressesReadAsCurlReadsThemAndOthersSayWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://u:p%40ss@proxy.example:3128/", "proxy.example:3128 Basic dTpwQHNz"},
      {"HTTP://proxy.example", "proxy.example:1080 "},
      {"user@10.0.0.1:8080", "10.0.0.1:8080 Basic dXNlcjo="},
      {"socks5://proxy.example:1080", "only http:// proxies are supported"},
      {"proxy.example:65536", "the port must be a number from 1 to 65535"},
      {"http://u:p@:3128", "it names no proxy host"},
      {"pro!xy.example", "it names no proxy host"},
      {"proxy.example:3128/path", "it names a path after the host"},
  };
  for (const auto& [text, read] : cases) {
    app::ProxyServer server;
    std::string why;
    EXPECT_EQ(app::parseProxyAddress(text, 1080, &server, &why) ? server.address() + " " + server.authorization() : why,
              read);
  }
}

TEST(Proxy, TheSystemSettingChoosesBySchemeUnlessTheBypassListNoProxyOrLoopbackSayDirect) {
  platform::SystemProxy windows, curl;
  windows.list = "http=web:8080;https=secure:8443";
  windows.bypass = "<local>;*.corp.example;10.*;host.example:8443";
  curl.httpsProxy = "http://s:3128";
  curl.httpProxy = "p";
  curl.noProxy = ".internal.example, 192.168.0.0/16,example.org";
  // Setting, scheme ("s" for https), host, port: the proxy chosen.
  std::istringstream cases(
      "w s kestrova.com 443 secure:8443  w p kestrova.com 80 web:8080  w s intranet 443 direct "
      "w s A.Corp.Example 443 direct  w s 10.1.2.3 443 direct  w s host.example 8443 direct "
      "w s host.example 443 secure:8443  w s 127.0.0.1 443 direct  c s kestrova.com 443 s:3128 "
      "c p kestrova.com 80 p:1080  c s up.internal.example 443 direct  c s internal.example 443 direct "
      "c s notinternal.example 443 s:3128  c s 192.168.4.5 443 direct  c s 192.169.4.5 443 s:3128 "
      "c s www.example.org 443 direct  c p LocalHost 80 direct");
  std::string setting, scheme, host, proxy;
  int count = 0;
  for (uint16_t port = 0; cases >> setting >> scheme >> host >> port >> proxy; ++count) {
    EXPECT_EQ(chosen(app::systemProxyFor(setting == "w" ? windows : curl, scheme == "s", host, port)), proxy) << host;
  }
  EXPECT_EQ(count, 17);
}

TEST(Proxy, TheOptionBeatsKestrovaProxyWhichBeatsTheSystemAndANamedProxyTakesLoopbackToo) {
  testsupport::SystemProxyScope system("system.example:3128", "");
  const std::string none, named = "named.example:8080", bad = "socks5://x";
  const struct {
    const std::string* option;
    const char* variable;
    const char* remote;  // the proxy of https://kestrova.com and of http://127.0.0.1, or the refusal
  } cases[] = {
      {nullptr, nullptr, "system.example:3128 direct"},
      {nullptr, "none", "direct direct"},
      {&named, "variable.example:1", "named.example:8080 named.example:8080"},
      {&none, "variable.example:1", "direct direct"},
      {nullptr, "", "KESTROVA_PROXY is \"\", which is not a proxy (it is empty): give http://[USER:PASSWORD@]HOST"},
      {&bad, nullptr, "--proxy is \"socks5://x\", which is not a proxy (only http:// proxies are supported)"},
  };
  for (const auto& c : cases) {
    c.variable ? setenv("KESTROVA_PROXY", c.variable, 1) : unsetenv("KESTROVA_PROXY");
    app::ServiceEndpoint endpoint;
    std::string found;
    if (app::chooseProxy(c.option, &endpoint, &found)) {
      found = chosen(app::proxyFor(endpoint.proxy, true, "kestrova.com", 443)) + " " +
              chosen(app::proxyFor(endpoint.proxy, false, "127.0.0.1", 80));
    }
    EXPECT_EQ(found.substr(0, std::strlen(c.remote)), c.remote);
  }
  unsetenv("KESTROVA_PROXY");
}

}  // namespace
