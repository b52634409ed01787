// The inbox at a shop's size: the page's own reads of the conversation list and the
// transcript, timed through the real command path on the encrypted database beside the
// same statements on plain SQLite, for 1,000, 10,000 and 100,000 conversations of ten
// messages each (the messages of different conversations interleaved in time as they
// arrive). Run by hand:
//
//   build/bench/bench_bandeja [conversaciones ...] [--repeticiones N] [--cache-kib KiB]
//
// (`--cache-kib` gives both handles of the timed part another page cache than the one
// the program opens its database with, to see what the cache's size is worth.)
//
// For each size, two databases in a temporary folder: one opened as the program opens
// its own (db::EstadoDb over tl_db::abrir, through the encrypting VFS), one plain
// (sqlite3 with the same pragmas and the same page cache). bandeja_pagina.mjs, the
// page's half, runs the front end's migration runner and then the inbox's reads; every
// statement it sends goes through lib::despachar_comando (the command's argument
// reading, the page's line, the gate, the JSON reply) and, the same text with the same
// parameters, to the plain handle. The rows are written straight into both (not
// timed): contacts, conversations, the messages in time order, the inbox row of each
// inbound message and the outbox row of each outbound one. The timed part runs on
// freshly opened handles, as after a start of the program.
//
// Printed per operation: the runs after the first as interleaved rounds (bench/rondas.h:
// each statement runs on both handles, the one that goes first changing with the run),
// as minimum, median and maximum of the program's and the plain handle's times and of
// their ratio, pair by pair, with the goal on the median; then the first run (both page
// caches cold) apart. An operation's time is the sum of its statements' times; the
// counters' lines also give their longest statement, which is
// how long the rest of the page waits behind it in the database client's queue, and the
// count's time on the page's own clock: from its first stretch asked to its last one
// answered, bridge and page included (the plain handle's runs taken out), which is how
// long a person looks at the list before its counts show.
// Last, how much page cache each handle holds once every operation has run.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "almacen/db.h"
#include "arranque/despachador.h"
#include "herramientas/carpeta_temporal.h"
#include "plataforma/hilo.h"
#include "plataforma/proceso.h"
#include "rondas.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Reloj = std::chrono::steady_clock;

constexpr const char* kClave = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kAgente = "7d1c1e1a-6a4b-4c52-9c1e-1f0a2b3c4d5e";
constexpr int kMensajesPorConversacion = 10;

[[noreturn]] void morir(const std::string& texto) {
  std::fprintf(stderr, "bench_bandeja: %s\n", texto.c_str());
  std::exit(1);
}

double ms(Reloj::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// `texto` padded with blanks to `ancho` characters (UTF-8: the bytes after a first one
// do not count).
std::string a_lo_ancho(const std::string& texto, std::size_t ancho) {
  std::size_t n = 0;
  for (unsigned char c : texto) n += (c & 0xC0) != 0x80;
  return texto + std::string(n < ancho ? ancho - n : 0, ' ');
}

// ---------------------------------------------------------------- the plain handle

void exigir(sqlite3* c, int rc, const std::string& donde) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) morir(donde + ": " + sqlite3_errmsg(c));
}

void enlazar(sqlite3* c, sqlite3_stmt* s, const json& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const json& v = params[i];
    const int n = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    if (v.is_null()) rc = sqlite3_bind_null(s, n);
    else if (v.is_boolean()) rc = sqlite3_bind_int(s, n, v.get<bool>() ? 1 : 0);
    else if (v.is_number_integer()) rc = sqlite3_bind_int64(s, n, v.get<std::int64_t>());
    else if (v.is_number()) rc = sqlite3_bind_double(s, n, v.get<double>());
    else if (v.is_string()) rc = sqlite3_bind_text(s, n, v.get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
    else rc = sqlite3_bind_text(s, n, v.dump().c_str(), -1, SQLITE_TRANSIENT);
    exigir(c, rc, "bind");
  }
}

// One statement with its parameters, every row stepped through and every value read.
void correr_plana(sqlite3* c, const std::string& sql, const json& params) {
  sqlite3_stmt* s = nullptr;
  exigir(c, sqlite3_prepare_v2(c, sql.c_str(), -1, &s, nullptr), "prepare " + sql.substr(0, 60));
  if (s == nullptr) return;
  enlazar(c, s, params);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      if (sqlite3_column_type(s, i) == SQLITE_TEXT) (void)sqlite3_column_text(s, i);
    }
  }
  const std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(c);
  sqlite3_finalize(s);
  if (!error.empty()) morir("step " + sql.substr(0, 60) + ": " + error);
}

sqlite3* abrir_plana(const fs::path& ruta, int cache) {
  sqlite3* c = nullptr;
  exigir(c, sqlite3_open_v2(ruta.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), "open");
  const std::string pragmas = "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA temp_store = MEMORY; "
                              "PRAGMA cache_size = " + std::to_string(cache) + ";";
  exigir(c, sqlite3_exec(c, pragmas.c_str(), nullptr, nullptr, nullptr), "pragmas");
  return c;
}

// ---------------------------------------------------------------- the program's side

struct Programa {
  lib::Aplicacion app;

  explicit Programa(const fs::path& carpeta) {
    db::Servicios s;
    s.leer_clave = []() -> plataforma::Resultado<reposo::ClaveReposo> {
      return reposo::ClaveReposo(kClave, reposo::Origen::Recuperada);
    };
    s.carpeta = [carpeta] { return carpeta; };
    s.llavero_ok = [] { return std::optional<bool>(true); };
    app.gestionar_en_sitio<db::EstadoDb>(std::move(s));
  }

  db::Compartida base() {
    auto b = db::conexion(*app.estado<db::EstadoDb>());
    if (!b) morir(b.error());
    return *b;
  }

  // One command as the shell hands it to the dispatcher; answers the reply and how
  // long it took until it was answered.
  std::pair<plataforma::Resultado<std::string>, Reloj::duration> orden(const std::string& cmd, const std::string& args) {
    auto promesa = std::make_shared<std::promise<std::pair<plataforma::Resultado<std::string>, Reloj::time_point>>>();
    auto futuro = promesa->get_future();
    lib::Respuesta r(cmd, [promesa](plataforma::Resultado<std::string> res) {
      promesa->set_value({std::move(res), Reloj::now()});
    });
    const auto t0 = Reloj::now();
    if (!lib::despachar_comando(app, lib::Peticion{cmd, args, "main", true}, std::move(r),
                                lib::ServiciosComandos::por_defecto()))
      morir("la orden " + cmd + " no existe");
    auto [res, t1] = futuro.get();
    return {std::move(res), t1 - t0};
  }
};

// ---------------------------------------------------------------- the rows

std::string hex(std::mt19937_64& azar, int digitos) {
  static const char* kHex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < digitos; ++i) s += kHex[azar() & 15];
  return s;
}

std::string iso(double segundos) {
  const auto t = static_cast<std::time_t>(segundos);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char b[64];
  const int milis = static_cast<int>((segundos - static_cast<double>(t)) * 1000);
  std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, milis);
  return b;
}

struct Mensaje {
  double t;
  std::uint32_t conversacion;
  std::uint8_t orden;
  bool entrante;
};

struct Datos {
  std::vector<std::string> contactos, conversaciones, nombres, jids, mensajes;
  std::vector<Mensaje> linea;  // in time order
  std::vector<double> ultima;  // last message of each conversation
};

// Contacts with names from a small pool (so a name is common) or none, numbers that are
// each one of a kind; the messages of a conversation alternate between the customer and
// the business, the customer now and then writing twice, at a few minutes' intervals,
// and the conversations start anywhere over half a year.
Datos generar(int n) {
  static const char* kNombres[] = {"María", "José", "Ana", "Luis", "Carmen", "Jorge", "Sofía", "Carlos", "Lucía", "Pedro"};
  static const char* kApellidos[] = {"Rodríguez", "Vargas", "Jiménez", "Mora",  "Rojas",    "Solano",   "Chaves", "Araya",
                                     "Castro",    "Quesada", "Alfaro",  "Sánchez", "Ramírez", "Hernández", "Campos"};
  std::mt19937_64 azar(49);
  std::uniform_real_distribution<double> unidad(0, 1);
  std::exponential_distribution<double> pausa(1.0 / 600);
  Datos d;
  const double inicio = 1735689600;  // 2025-01-01
  for (int i = 0; i < n; ++i) {
    d.contactos.push_back("ct_" + hex(azar, 32));
    d.conversaciones.push_back("cv_" + hex(azar, 32));
    d.nombres.push_back(unidad(azar) < 0.9 ? std::string(kNombres[azar() % 10]) + " " + kApellidos[azar() % 15] : "");
    d.jids.push_back("506" + std::to_string(10000000 + (static_cast<std::int64_t>(i) * 7919) % 90000000) +
                     "@s.whatsapp.net");
    double t = inicio + unidad(azar) * 86400 * 180;
    bool entrante = true;
    for (int k = 1; k <= kMensajesPorConversacion; ++k) {
      d.linea.push_back({t, static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(k), entrante});
      t += pausa(azar);
      entrante = entrante ? false : unidad(azar) < 0.8;
    }
    d.ultima.push_back(d.linea.back().t);
  }
  std::sort(d.linea.begin(), d.linea.end(), [](const Mensaje& a, const Mensaje& b) { return a.t < b.t; });
  for (std::size_t i = 0; i < d.linea.size(); ++i) d.mensajes.push_back("msg_" + hex(azar, 32));
  return d;
}

class Sentencia {
 public:
  Sentencia(sqlite3* c, const char* sql) : c_(c) { exigir(c, sqlite3_prepare_v2(c, sql, -1, &s_, nullptr), sql); }
  ~Sentencia() { sqlite3_finalize(s_); }
  template <class... T>
  void correr(const T&... valores) {
    int i = 0;
    (enlazar(++i, valores), ...);
    exigir(c_, sqlite3_step(s_), "insert");
    sqlite3_reset(s_);
  }

 private:
  void enlazar(int i, const std::string& v) {
    if (v.empty()) sqlite3_bind_null(s_, i);
    else sqlite3_bind_text(s_, i, v.c_str(), -1, SQLITE_TRANSIENT);
  }
  void enlazar(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); }
  sqlite3* c_;
  sqlite3_stmt* s_ = nullptr;
};

// The agent, the contacts and the conversations.
void llenar_conversaciones(sqlite3* c, const Datos& d) {
  const std::string t0 = iso(1735689600);
  Sentencia agente(c, "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, 'Tienda', 'claude', ?, ?)");
  agente.correr(std::string(kAgente), t0, t0);
  Sentencia contacto(c, "INSERT INTO lunvare_contactos (id, jid, name, phone, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)");
  Sentencia conversacion(c, "INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, seen, last_interaction_at, "
                            "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
  for (std::size_t i = 0; i < d.conversaciones.size(); ++i) {
    contacto.correr(d.contactos[i], d.jids[i], d.nombres[i], d.jids[i].substr(0, 11), t0, t0);
    const std::string ultima = iso(d.ultima[i]);
    conversacion.correr(d.conversaciones[i], d.contactos[i], std::string(kAgente), static_cast<std::int64_t>(i % 3 != 0),
                        ultima, t0, ultima);
  }
}

// The messages from `desde` to `hasta` in time order, with their inbox or outbox rows.
void llenar_mensajes(sqlite3* c, const Datos& d, std::size_t desde, std::size_t hasta) {
  Sentencia mensaje(c, "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, provider_message_id, status, "
                       "automatic, sender_name, content, metadata, provider_timestamp, created_at, updated_at, orden) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '{}', ?, ?, ?, ?)");
  Sentencia entrada(c, "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, payload, estado, attempts, "
                       "mensaje_id, provider_timestamp, received_at, processed_at, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, 'done', 1, ?, ?, ?, ?, ?, ?)");
  Sentencia salida(c, "INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, idempotency_key, estado, "
                      "attempts, provider_message_id, attempt_started_at, sent_at, created_at, updated_at) "
                      "VALUES (?, ?, ?, ?, ?, 'sent', 1, ?, ?, ?, ?, ?)");
  for (std::size_t i = desde; i < hasta; ++i) {
    const Mensaje& m = d.linea[i];
    const std::string& id = d.mensajes[i];
    const std::string& cv = d.conversaciones[m.conversacion];
    const std::string cuando = iso(m.t);
    const std::string proveedor = "3EB0" + id.substr(4, 20);
    const std::string texto = m.entrante ? "Hola, ¿tienen el producto " + std::to_string(i % 997) +
                                               " disponible y cuánto cuesta el envío a Cartago?"
                                         : "¡Hola! Sí, el producto " + std::to_string(i % 997) +
                                               " está disponible; el envío a Cartago cuesta 2500 colones.";
    mensaje.correr(id, cv, std::string(kAgente), std::string(m.entrante ? "inbound" : "outbound"), proveedor,
                   std::string(m.entrante ? "received" : "sent"), static_cast<std::int64_t>(!m.entrante),
                   m.entrante ? d.nombres[m.conversacion] : std::string(), texto, cuando, cuando, cuando,
                   static_cast<std::int64_t>(m.orden));
    if (m.entrante) {
      const json carga = {{"key", {{"remoteJid", d.jids[m.conversacion]}, {"fromMe", false}, {"id", proveedor}}},
                          {"message", {{"conversation", texto}}},
                          {"pushName", d.nombres[m.conversacion]}};
      entrada.correr("in_" + id.substr(4), std::string(kAgente), proveedor, d.jids[m.conversacion], carga.dump(), id,
                     cuando, cuando, cuando, cuando, cuando);
    } else {
      salida.correr("ob_" + id.substr(4, 24), cv, std::string(kAgente), id, id, proveedor, cuando, cuando, cuando, cuando);
    }
  }
}

// Everything, in transactions of a bounded size, with a page cache the size of the
// writing (the timed part opens its handles afresh).
template <class EnTransaccion>
void llenar(EnTransaccion en_transaccion, const Datos& d) {
  en_transaccion([&](sqlite3* c) {
    exigir(c, sqlite3_exec(c, "PRAGMA cache_size = -1048576", nullptr, nullptr, nullptr), "cache_size");
    llenar_conversaciones(c, d);
  });
  constexpr std::size_t kLote = 100000;
  for (std::size_t i = 0; i < d.linea.size(); i += kLote) {
    en_transaccion([&](sqlite3* c) { llenar_mensajes(c, d, i, std::min(d.linea.size(), i + kLote)); });
  }
}

// ---------------------------------------------------------------- the page's half

class Pagina {
 public:
  Pagina(int repeticiones) {
    plataforma::OpcionesProceso o;
    o.programa = TL_NODE;
    o.argumentos = {(fs::path(TL_RAIZ_FUENTES) / "bench" / "bandeja_pagina.mjs").string(),
                    (fs::path(TL_RAIZ_FUENTES) / "ui").string(), std::to_string(repeticiones)};
    o.salida_tubo = true;
    o.errores_tubo = true;
    auto p = plataforma::Proceso::lanzar(o);
    if (!p) morir(p.error());
    proceso_ = std::make_unique<plataforma::Proceso>(std::move(*p));
    errores_ = std::thread([fd = proceso_->fd_errores()] {
      char b[4096];
      ssize_t n;
      while ((n = ::read(fd, b, sizeof b)) > 0) std::fwrite(b, 1, static_cast<std::size_t>(n), stderr);
    });
  }
  ~Pagina() {
    proceso_->cerrar_entrada();
    (void)proceso_->esperar();
    errores_.join();
  }

  // The next request, or nothing when the page's half ended.
  std::optional<json> pedido() {
    for (;;) {
      if (auto fin = resto_.find('\n'); fin != std::string::npos) {
        std::string linea = resto_.substr(0, fin);
        resto_.erase(0, fin + 1);
        return json::parse(linea);
      }
      char b[65536];
      ssize_t n = ::read(proceso_->fd_salida(), b, sizeof b);
      if (n <= 0) return std::nullopt;
      resto_.append(b, static_cast<std::size_t>(n));
    }
  }

  void responder(const json& id, const plataforma::Resultado<std::string>& r) {
    json a = {{"id", id}};
    if (r) a["ok"] = *r;
    else a["error"] = r.error();
    if (auto w = proceso_->escribir_entrada(a.dump() + "\n"); !w) morir(w.error());
  }

 private:
  std::unique_ptr<plataforma::Proceso> proceso_;
  std::thread errores_;
  std::string resto_;
};

// ---------------------------------------------------------------- one size

struct Medida {
  std::vector<double> programa, plana, reloj;
  double mas_larga = 0;  // the longest single statement through the program, over every run
};

struct Meta {
  const char* operacion;
  double ms;
};
constexpr Meta kMetas[] = {{"primera página", 50}, {"página siguiente", 50}, {"búsqueda de un número", 50},
                           {"búsqueda de un nombre", 50}, {"transcripto", 5}};

// The bytes of page cache a handle holds now.
double cache_en_uso(sqlite3* c) {
  int actual = 0, maximo = 0;
  exigir(c, sqlite3_db_status(c, SQLITE_DBSTATUS_CACHE_USED, &actual, &maximo, 0), "db_status");
  return actual;
}
double cache_en_uso(const db::Compartida& b) {
  double r = 0;
  auto hecho = b->transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
    r = cache_en_uso(c);
    return {};
  });
  if (!hecho) morir(hecho.error());
  return r;
}

// The program's handle with another page cache (SQLite's cache_size: negative in KiB).
void fijar_cache(const db::Compartida& b, int cache) {
  auto hecho = b->transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
    exigir(c, sqlite3_exec(c, ("PRAGMA cache_size = " + std::to_string(cache)).c_str(), nullptr, nullptr, nullptr),
           "cache_size");
    return {};
  });
  if (!hecho) morir(hecho.error());
}

void un_tamano(int n, int repeticiones, std::optional<int> cache_pedida) {
  herramientas::CarpetaTemporal carpeta("tl-bench-bandeja");
  const fs::path plana_ruta = carpeta / "plana.db";
  std::printf("\n%d conversaciones (%d mensajes)\n", n, n * kMensajesPorConversacion);
  std::fflush(stdout);

  auto programa = std::make_unique<Programa>(carpeta.ruta());
  const int cache = [&] {
    auto f = programa->base()->consultar("PRAGMA cache_size");
    if (!f) morir(f.error());
    return (*f)[0]["cache_size"].get<int>();
  }();
  sqlite3* plana = abrir_plana(plana_ruta, cache);

  Pagina pagina(repeticiones);
  std::map<std::string, Medida> medidas;
  std::vector<std::string> orden;
  Medida* actual = nullptr;
  Reloj::duration prog{}, plan{};
  Reloj::time_point empezada{};
  while (auto p = pagina.pedido()) {
    const std::string cmd = (*p)["cmd"];
    const json args = json::parse((*p)["args"].get<std::string>());
    if (cmd == "banco_datos") {
      const auto t = Reloj::now();
      const Datos d = generar(n);
      db::Compartida cifrada = programa->base();
      llenar(
          [&](auto&& cuerpo) {
            auto escrito = cifrada->transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
              cuerpo(c);
              return {};
            });
            if (!escrito) morir(escrito.error());
          },
          d);
      llenar(
          [&](auto&& cuerpo) {
            exigir(plana, sqlite3_exec(plana, "BEGIN", nullptr, nullptr, nullptr), "begin");
            cuerpo(plana);
            exigir(plana, sqlite3_exec(plana, "COMMIT", nullptr, nullptr, nullptr), "commit");
          },
          d);
      cifrada.reset();
      // The timed part on fresh handles, as after a start of the program.
      programa = std::make_unique<Programa>(carpeta.ruta());
      if (cache_pedida) fijar_cache(programa->base(), *cache_pedida);
      sqlite3_close(plana);
      plana = abrir_plana(plana_ruta, cache_pedida.value_or(cache));
      std::printf("  filas escritas en %.0f s; archivo cifrado de %.0f MB, caché de páginas de hasta %d KiB\n",
                  ms(Reloj::now() - t) / 1000, static_cast<double>(fs::file_size(carpeta / "lunvare.db")) / 1e6,
                  -cache_pedida.value_or(cache));
      // What the page searches and opens: a number that only one contact has, a common
      // first name, a cursor in the middle of the list and a conversation there.
      const std::size_t medio = static_cast<std::size_t>(n) / 2;
      auto cursor = programa->base()->consultar(
          "SELECT COALESCE(last_interaction_at, '') AS actividad, id FROM lunvare_conversaciones "
          "ORDER BY COALESCE(last_interaction_at, '') DESC, id LIMIT 1 OFFSET ?",
          json::array({medio}));
      if (!cursor || cursor->empty()) morir("sin cursor");
      const json respuesta = {{"numero", d.jids[medio].substr(0, 11)},
                              {"nombre", "María"},
                              {"cursorMedio", {{"actividad", (*cursor)[0]["actividad"]}, {"id", (*cursor)[0]["id"]}}},
                              {"conversacion", (*cursor)[0]["id"]}};
      pagina.responder((*p)["id"], respuesta.dump());
      continue;
    }
    if (cmd == "banco_empieza") {
      const std::string nombre = args["nombre"];
      if (!medidas.contains(nombre)) orden.push_back(nombre);
      actual = &medidas[nombre];
      prog = plan = {};
      empezada = Reloj::now();
      pagina.responder((*p)["id"], std::string("null"));
      continue;
    }
    if (cmd == "banco_termina") {
      actual->programa.push_back(ms(prog));
      actual->plana.push_back(ms(plan));
      actual->reloj.push_back(ms(Reloj::now() - empezada - plan));
      actual = nullptr;
      pagina.responder((*p)["id"], std::string("null"));
      continue;
    }
    // Each statement on both handles; which one runs it first changes with the run.
    const bool a_la_plana = cmd == "lunvare_db_select" || cmd == "lunvare_db_execute";
    const bool plana_primero =
        a_la_plana && actual != nullptr && !rondas::propio_primero(static_cast<int>(actual->programa.size()));
    Reloj::duration en_plana{};
    const auto por_la_plana = [&] {
      const auto t = Reloj::now();
      correr_plana(plana, args["sql"].get<std::string>(), args["params"]);
      en_plana = Reloj::now() - t;
    };
    if (plana_primero) por_la_plana();
    auto [respuesta, tiempo] = programa->orden(cmd, (*p)["args"].get<std::string>());
    if (a_la_plana && !plana_primero) por_la_plana();
    if (actual != nullptr) {
      prog += tiempo;
      plan += en_plana;
      actual->mas_larga = std::max(actual->mas_larga, ms(tiempo));
    }
    pagina.responder((*p)["id"], respuesta);
  }
  std::printf("  caché de páginas en uso al final: %.1f MB el programa, %.1f MB la plana\n",
              cache_en_uso(programa->base()) / 1e6, cache_en_uso(plana) / 1e6);
  sqlite3_close(plana);

  for (const std::string& nombre : orden) {
    const Medida& m = medidas[nombre];
    // The first run, with both page caches cold, apart; the rounds after it.
    rondas::Pares p;
    for (std::size_t i = 1; i < m.programa.size(); ++i) p.anotar(m.programa[i], m.plana[i]);
    std::string meta;
    for (const Meta& x : kMetas)
      if (nombre == x.operacion)
        meta = std::string("(meta de la mediana ") + (p.propio().mediana <= x.ms ? "≤ " : "> ") +
               std::to_string(static_cast<int>(x.ms)) + " ms)";
    std::printf("\n");
    rondas::imprimir(nombre, "por la orden del programa", "SQLite plano", p, "ms", 1, meta);
    std::printf("    %s %8.1f ms el programa, %.1f ms la plana\n", a_lo_ancho("la 1.ª vez (cachés frías)", 38).c_str(),
                m.programa.front(), m.plana.front());
    if (nombre.starts_with("contadores")) {
      std::printf("    %s %8.1f ms\n", a_lo_ancho("su sentencia más larga", 38).c_str(), m.mas_larga);
      std::vector<double> reloj(m.reloj.begin() + 1, m.reloj.end());
      rondas::fila("  hasta que se ven (reloj de la página)", rondas::resumir(reloj), "ms", 1,
                   "(la 1.ª vez " + std::to_string(static_cast<int>(m.reloj.front())) + " ms)");
    }
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  plataforma::preparar_proceso();
  std::vector<int> tamanos;
  int repeticiones = 5;
  std::optional<int> cache;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeticiones" && i + 1 < argc) repeticiones = std::max(2, std::atoi(argv[++i]));
    else if (a == "--cache-kib" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) cache = -std::atoi(argv[++i]);
    else if (std::atoi(a.c_str()) > 0) tamanos.push_back(std::atoi(a.c_str()));
    else morir("uso: bench_bandeja [conversaciones ...] [--repeticiones N] [--cache-kib KiB]");
  }
  if (tamanos.empty()) tamanos = {1000, 10000, 100000};
  std::printf("La bandeja: lo que la página lee, por la orden del programa (base cifrada) y en SQLite plano");
  for (int n : tamanos) un_tamano(n, repeticiones, cache);
  return 0;
}
