// The test program driven through WebKit's WebDriver, as a browser-level check that
// the automation switch works and a command called from the page reaches the
// dispatcher and comes back.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "e2e/webdriver.h"
#include "herramientas/requisitos.h"

namespace {

using Json = nlohmann::json;

// One WebDriver request; answers the reply's "value" (null when the reply is empty).
Json pedir(const std::string& metodo, const std::string& url, const Json& cuerpo = nullptr) {
  Json j = e2e::pedir(metodo, url, cuerpo, 20);
  return j.is_object() && j.contains("value") ? j["value"] : Json();
}

TEST(WebDriver, LaPaginaLlamaAlDespachadorBajoElControlDelDriver) {
  TL_REQUIERE(herramientas::hay_pantalla(), "sin DISPLAY no hay ventana que probar");
  const std::string puerto = std::to_string(e2e::puerto_libre());
  const std::string base = "http://127.0.0.1:" + puerto;
  std::string arg_puerto = "--port=" + puerto;
  char* argv[] = {const_cast<char*>("WebKitWebDriver"), arg_puerto.data(), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t driver = 0;
  ASSERT_EQ(posix_spawnp(&driver, "WebKitWebDriver", nullptr, &attr, argv, environ), 0);
  posix_spawnattr_destroy(&attr);

  bool listo = false;
  for (int i = 0; i < 100 && !listo; ++i) {
    Json s = pedir("GET", base + "/status");
    listo = s.is_object() && s.value("ready", false);
    if (!listo) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (listo) {
    Json sesion = pedir(
        "POST", base + "/session",
        {{"capabilities",
          {{"alwaysMatch",
            {{"webkitgtk:browserOptions",
              {{"binary", TL_VENTANA_PRUEBA}, {"args", Json::array({"--automation"})}}}}}}}});
    ASSERT_TRUE(sesion.is_object() && sesion.contains("sessionId")) << sesion.dump();
    const std::string s = base + "/session/" + sesion["sessionId"].get<std::string>();
    EXPECT_EQ(pedir("GET", s + "/url"), "tovik://localhost/index.html");
    EXPECT_EQ(pedir("GET", s + "/title"), "Página de prueba");
    const char* guion =
        "const listo = arguments[arguments.length - 1];"
        "Promise.all([window.__TL__.invocar('eco', { de: 'webdriver', n: 1 }),"
        "             window.__TL__.invocar('plugin:process|exit', {}).catch((e) => 'error: ' + e)])"
        "  .then((r) => listo(JSON.stringify(r)), (e) => listo('error: ' + e));";
    Json r = pedir("POST", s + "/execute/async", {{"script", guion}, {"args", Json::array()}});
    EXPECT_EQ(r, R"([{"de":"webdriver","n":1},"error: Command plugin:process|exit not allowed by ACL"])");
    pedir("DELETE", s);  // answers "no such window" even when it ends the session
  }
  kill(-driver, SIGTERM);
  int estado = 0;
  waitpid(driver, &estado, 0);
  ASSERT_TRUE(listo) << "WebKitWebDriver no respondió en " << base;
}

}  // namespace
