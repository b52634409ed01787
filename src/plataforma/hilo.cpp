#include "plataforma/hilo.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <memory>
#include <string>

#include "plataforma/descriptores.h"

namespace plataforma {
namespace {

std::mutex g_gancho_mutex;  // guards g_gancho
GanchoFallo g_gancho;

std::string describir_excepcion_actual() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s != nullptr ? s : "";
  } catch (...) {
    return "(pánico sin mensaje)";  // the fault carries no text
  }
}

void ejecutar_protegido(const std::string& nombre, const std::function<void()>& cuerpo) {
  // Linux keeps 15 bytes of a thread name plus the terminator.
  std::string corto = nombre.substr(0, 15);
  pthread_setname_np(pthread_self(), corto.c_str());
  try {
    cuerpo();
  } catch (...) {
    informar_fallo(nombre, describir_excepcion_actual());
  }
}

}  // namespace

void instalar_gancho_fallo(GanchoFallo gancho) {
  std::lock_guard<std::mutex> l(g_gancho_mutex);
  g_gancho = std::move(gancho);
}

void informar_fallo(std::string_view hilo, std::string_view detalle) {
  GanchoFallo gancho;
  {
    std::lock_guard<std::mutex> l(g_gancho_mutex);
    gancho = g_gancho;
  }
  if (gancho) {
    try {
      gancho(hilo, detalle);
      return;
    } catch (...) {
      // A failing hook falls back to stderr below.
    }
  }
  std::fprintf(stderr, "panico en el hilo %.*s: %.*s\n", static_cast<int>(hilo.size()),
               hilo.data(), static_cast<int>(detalle.size()), detalle.data());
}

std::thread lanzar_hilo(std::string nombre, std::function<void()> cuerpo) {
  return std::thread([nombre = std::move(nombre), cuerpo = std::move(cuerpo)] {
    ejecutar_protegido(nombre, cuerpo);
  });
}

Resultado<std::thread> lanzar_hilo_con_pila(std::string nombre, std::size_t pila_bytes,
                                 std::function<void()> cuerpo) {
  // std::thread cannot set a stack size; start a pthread and adopt nothing from it:
  // the returned std::thread runs a joiner that waits for the pthread.
  struct Arranque {
    std::string nombre;
    std::function<void()> cuerpo;
  };
  auto arranque = std::make_unique<Arranque>(Arranque{std::move(nombre), std::move(cuerpo)});
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, pila_bytes);
  pthread_t id;
  int rc = pthread_create(
      &id, &attr,
      [](void* p) -> void* {
        std::unique_ptr<Arranque> a(static_cast<Arranque*>(p));
        ejecutar_protegido(a->nombre, a->cuerpo);
        return nullptr;
      },
      arranque.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return fallo("pthread_create: " + texto_errno(rc));
  arranque.release();  // the new thread owns it now
  return std::thread([id] { pthread_join(id, nullptr); });
}

void preparar_proceso() { ::signal(SIGPIPE, SIG_IGN); }

namespace {

std::atomic<bool> g_parada_aplazada{false};  // set by the handler, taken by the shell
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs it");

void anotar_parada(int) { g_parada_aplazada.store(true); }

}  // namespace

void aplazar_parada() {
  struct sigaction sa {};
  sa.sa_handler = &anotar_parada;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // the start's reads and waits go on undisturbed
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

bool tomar_parada_aplazada() { return g_parada_aplazada.exchange(false); }

}  // namespace plataforma
