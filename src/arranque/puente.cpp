/*
 * Routes each call of the page by the prefix of its name, either through the permission check to a
 * registered handler or to the injected dispatcher. The answer travels in a `Respuesta`, whose
 * copies share one state with an atomic flag, so several holders may try to answer and one answer
 * goes out. The constructor registers the event commands the same way the shell registers its own;
 * they fill and trim `oyentes_`, which `emitir` reads. Those handlers capture `this`, so a
 * `Puente` has to stay at one address.
 */
#include "arranque/puente.h"

#include <cctype>

#include "arranque/argumentos.h"

namespace lib {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kPrefijoComplemento = "plugin:";

}  // namespace

Respuesta::Respuesta(std::string nombre, Entregar entregar)
    : estado_(std::make_shared<Estado>()) {
  estado_->nombre = std::move(nombre);
  estado_->entregar = std::move(entregar);
}

void Respuesta::responder(plataforma::Resultado<std::string> r) const {
  // Test and set are one atomic step, so of two threads answering together just one gets past.
  if (estado_->hecha.exchange(true)) return;
  if (estado_->entregar) estado_->entregar(std::move(r));
}

bool Respuesta::respondida() const { return estado_->hecha.load(); }

// Runs when the last copy is dropped, on whichever thread drops it, so `entregar` has to work from
// there and must not throw out of a destructor.
Respuesta::Estado::~Estado() {
  if (!hecha.exchange(true) && entregar) {
    entregar(plataforma::fallo("la orden " + nombre + " terminó sin respuesta"));
  }
}

Puente::Puente(const ConjuntoPermisos& permisos, Despachador despachador, Aplicacion& app,
               EntregarEvento entregar)
    : permisos_(permisos),
      despachador_(std::move(despachador)),
      app_(app),
      entregar_(std::move(entregar)) {
  registrar("plugin:event|listen",
            [this](const Json& a, const EntradaPermitida&, Respuesta r) { escuchar(a, r); });
  registrar("plugin:event|unlisten", [this](const Json& a, const EntradaPermitida&, Respuesta r) {
    dejar_de_escuchar(a, r);
  });
  registrar("plugin:event|emit", [this](const Json& a, const EntradaPermitida&, Respuesta r) {
    if (!a.contains("event") || !a["event"].is_string()) {
      return r.error("plugin:event|emit: falta el argumento event");
    }
    emitir(a["event"].get<std::string>(), a.value("payload", Json()).dump());
    r.ok("null");
  });
}

void Puente::registrar(std::string clave, Complemento c) { complementos_[std::move(clave)] = std::move(c); }

void Puente::recibir(Peticion p, Respuesta r) {
  if (!p.nombre.starts_with(kPrefijoComplemento)) {
    if (!p.desde_local) {
      return r.error("la orden " + p.nombre + " no viene de la interfaz del programa");
    }
    // The request goes on whole (a file's bytes may be most of it); its name stays here.
    const std::string nombre = p.nombre;
    if (!despachador_ || !despachador_(app_, std::move(p), r)) {
      // The dispatcher got a copy that shares the state, so an answer it gave before returning
      // false shows here and stands.
      if (!r.respondida()) r.error("la orden " + nombre + " no existe");
    }
    return;
  }
  // Checked before the lookup, so a key without permission gets the permission error even when
  // nothing is registered for it.
  auto entrada = permisos_.comprobar(p.nombre, p.ventana, p.desde_local);
  if (!entrada) return r.error(entrada.error());
  auto it = complementos_.find(p.nombre);
  if (it == complementos_.end()) {
    return r.error("la orden " + p.nombre + " no está disponible en este programa");
  }
  const auto args = MapaArgumentos::leer(p.argumentos);
  if (!args.json().is_object()) {
    return r.error(p.nombre + ": los argumentos no son un objeto JSON");
  }
  if (args.cortado()) {
    return r.error(p.nombre + ": los argumentos anidan más de " + std::to_string(kProfundidadMaxima) +
                   " niveles");
  }
  // `args` dies when this returns: a handler that answers later has to copy what it needs from it.
  it->second(args.json(), **entrada, r);
}

bool Puente::nombre_evento_valido(std::string_view e) {
  if (e.empty()) return false;
  for (char c : e) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '/' && c != ':' &&
        c != '_') {
      return false;
    }
  }
  return true;
}

void Puente::escuchar(const Json& a, Respuesta r) {
  if (!a.contains("event") || !a["event"].is_string()) {
    return r.error("plugin:event|listen: falta el argumento event");
  }
  if (!a.contains("handler") || !a["handler"].is_number_integer()) {
    return r.error("plugin:event|listen: falta el argumento handler");
  }
  std::string evento = a["event"];
  if (!nombre_evento_valido(evento)) {
    return r.error("plugin:event|listen: el nombre del evento no es válido: " + evento);
  }
  // Ids run on across events and are not reset by `olvidar_oyentes`, so an id held by an old page
  // cannot match a listener of the new one.
  std::int64_t id = siguiente_id_++;
  oyentes_[evento].push_back({id, a["handler"].get<std::int64_t>()});
  r.ok(std::to_string(id));
}

void Puente::dejar_de_escuchar(const Json& a, Respuesta r) {
  if (!a.contains("event") || !a["event"].is_string() || !a.contains("eventId") ||
      !a["eventId"].is_number_integer()) {
    return r.error("plugin:event|unlisten: faltan los argumentos event y eventId");
  }
  auto it = oyentes_.find(a["event"].get<std::string>());
  if (it != oyentes_.end()) {
    std::erase_if(it->second, [&](const Oyente& o) { return o.id == a["eventId"].get<std::int64_t>(); });
    if (it->second.empty()) oyentes_.erase(it);
  }
  r.ok("null");
}

std::size_t Puente::emitir(const std::string& evento, const std::string& carga_json) {
  auto it = oyentes_.find(evento);
  if (it == oyentes_.end()) return 0;
  auto copia = it->second;  // a listener may stop listening while it is called
  for (const auto& o : copia) {
    if (entregar_) entregar_(o.handler, evento, o.id, carga_json);
  }
  // Counts the copy, so listeners dropped during the delivery are included.
  return copia.size();
}

void Puente::olvidar_oyentes() { oyentes_.clear(); }

}  // namespace lib
