// Which proxy a connection takes: proxy addresses, the system's per-scheme list
// and bypass list, curl's no_proxy, loopback, and what names the run's proxy.
#include "app/proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/service_endpoint.h"
#include "platform/proxy.h"
#include "support/real_proxy.h"

namespace {

std::string chosen(const std::optional<app::ProxyServer>& proxy) { return proxy ? proxy->address() : "direct"; }

TEST(Proxy, AddressesReadAsCurlReadsThemAndOthersSayWhy) {
  const struct {
    const char* text;
    const char* read;  // the address and the authorization, or what is wrong
  } cases[] = {
      {"http://u:p%40ss@proxy.example:3128/", "proxy.example:3128 Basic dTpwQHNz"},
      {"HTTP://proxy.example", "proxy.example:1080 "},
      {"user@10.0.0.1:8080", "10.0.0.1:8080 Basic dXNlcjo="},
      {"https://proxy.example", "only http:// proxies are supported"},
      {"socks5://proxy.example:1080", "only http:// proxies are supported"},
      {"proxy.example:0", "the port must be a number from 1 to 65535"},
      {"proxy.example:65536", "the port must be a number from 1 to 65535"},
      {"http://u:p@:3128", "it names no proxy host"},
  };
  for (const auto& c : cases) {
    app::ProxyServer server;
    std::string why;
    const bool ok = app::parseProxyAddress(c.text, 1080, &server, &why);
    EXPECT_EQ(ok ? server.address() + " " + server.authorization() : why, c.read) << c.text;
  }
}

TEST(Proxy, TheSystemSettingChoosesBySchemeUnlessTheBypassListNoProxyOrLoopbackSayDirect) {
  platform::SystemProxy windows, single, curl, all;
  windows.list = "http=web:8080;https=secure:8443";
  windows.bypass = "<local>;*.corp.example;10.*;host.example:8443";
  single.list = "all.example";
  curl.httpsProxy = "http://s:3128";
  curl.httpProxy = "p";
  curl.noProxy = ".internal.example, 192.168.0.0/16,example.org";
  all.httpsProxy = "s:1";
  all.noProxy = "*";
  const struct {
    const platform::SystemProxy* setting;
    bool secure;
    const char* host;
    uint16_t port;
    const char* proxy;
  } cases[] = {
      {&windows, true, "kestrova.com", 443, "secure:8443"},  {&windows, false, "kestrova.com", 80, "web:8080"},
      {&windows, true, "intranet", 443, "direct"},           {&windows, true, "A.Corp.Example", 443, "direct"},
      {&windows, true, "10.1.2.3", 443, "direct"},           {&windows, true, "host.example", 8443, "direct"},
      {&windows, true, "host.example", 443, "secure:8443"},  {&windows, true, "127.0.0.1", 443, "direct"},
      {&single, true, "kestrova.com", 443, "all.example:80"}, {&single, false, "LocalHost", 80, "direct"},
      {&curl, true, "kestrova.com", 443, "s:3128"},          {&curl, false, "kestrova.com", 80, "p:1080"},
      {&curl, true, "up.internal.example", 443, "direct"},   {&curl, true, "internal.example", 443, "direct"},
      {&curl, true, "notinternal.example", 443, "s:3128"},   {&curl, true, "192.168.4.5", 443, "direct"},
      {&curl, true, "192.169.4.5", 443, "s:3128"},           {&curl, true, "www.example.org", 443, "direct"},
      {&curl, true, "127.0.0.2", 443, "direct"},             {&all, true, "kestrova.com", 443, "direct"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chosen(app::systemProxyFor(*c.setting, c.secure, c.host, c.port)), c.proxy) << c.host << ":" << c.port;
  }
}

TEST(Proxy, TheOptionBeatsKestrovaProxyWhichBeatsTheSystemAndANamedProxyTakesLoopbackToo) {
  testsupport::SystemProxyScope system("system.example:3128", "");
  const std::string none, named = "http://u:p@named.example:8080", bad = "socks5://x";
  const struct {
    const std::string* option;
    const char* variable;
    const char* remote;  // the proxy for https://kestrova.com, or the refusal
    const char* loopback;
  } cases[] = {
      {nullptr, nullptr, "system.example:3128", "direct"},
      {nullptr, "none", "direct", "direct"},
      {nullptr, "variable.example:1", "variable.example:1", "variable.example:1"},
      {&named, "variable.example:1", "named.example:8080", "named.example:8080"},
      {&none, "variable.example:1", "direct", "direct"},
      {nullptr, "", "KESTROVA_PROXY is \"\", which is not a proxy (it is empty): give http://[USER:PASSWORD@]HOST[:PORT], "
                    "or none for none.", ""},
      {&bad, nullptr, "--proxy is \"socks5://x\", which is not a proxy (only http:// proxies are supported)", ""},
  };
  for (const auto& c : cases) {
    c.variable ? setenv("KESTROVA_PROXY", c.variable, 1) : unsetenv("KESTROVA_PROXY");
    app::ServiceEndpoint endpoint;
    std::string problem;
    if (!app::chooseProxy(c.option, &endpoint, &problem)) {
      EXPECT_EQ(problem.rfind(c.remote, 0), 0u) << problem;
      continue;
    }
    EXPECT_EQ(chosen(app::proxyFor(endpoint.proxy, true, "kestrova.com", 443)), c.remote) << (c.variable ? c.variable : "unset");
    EXPECT_EQ(chosen(app::proxyFor(endpoint.proxy, false, "127.0.0.1", 80)), c.loopback) << (c.variable ? c.variable : "unset");
  }
  unsetenv("KESTROVA_PROXY");
}

}  // namespace
