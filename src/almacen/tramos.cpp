#include "almacen/tramos.h"

#include <algorithm>

#include "almacen/contenedores.h"

namespace tramos {

using plataforma::fallo;

namespace {

std::string n(std::uint64_t v) { return std::to_string(v); }

}  // namespace

void Tramos::caducar() {
  const auto ahora = reloj_.ahora();
  abiertos_.remove_if([&](const Abierto& a) { return ahora - a.tocado > kVida; });
}

Tramos::Lista::iterator Tramos::buscar(bool lectura, std::string_view contenedor, std::string_view clave) {
  return std::find_if(abiertos_.begin(), abiertos_.end(), [&](const Abierto& a) {
    return a.lectura == lectura && a.contenedor == contenedor && a.clave == clave;
  });
}

Tramos::Lista::iterator Tramos::abrir_hueco(bool lectura, std::string contenedor, std::string clave,
                                            std::uint64_t total) {
  if (auto viejo = buscar(lectura, contenedor, clave); viejo != abiertos_.end()) abiertos_.erase(viejo);
  while (abiertos_.size() >= kAbiertos) abiertos_.pop_back();
  abiertos_.push_front(Abierto{lectura, std::move(contenedor), std::move(clave), total, {}, reloj_.ahora()});
  return abiertos_.begin();
}

Resultado<std::optional<Bytes>> Tramos::recibir(std::string_view contenedor, std::string_view nombre,
                                                std::uint64_t desde, std::uint64_t total, VistaBytes tramo) {
  caducar();
  const std::string cual = "el tramo de " + std::string(nombre);
  auto it = buscar(false, contenedor, nombre);
  // A failed piece takes its save with it: the page starts again from byte 0.
  auto soltar = [&](std::string texto) -> Resultado<std::optional<Bytes>> {
    if (it != abiertos_.end()) abiertos_.erase(it);
    return fallo(std::move(texto));
  };
  if (desde == 0) {
    if (it != abiertos_.end()) abiertos_.erase(it);
    it = abiertos_.end();
    // Refused before anything is gathered, with the texts the save itself would give.
    if (auto dir = contenedores::carpeta(contenedor); !dir) return fallo(dir.error());
    if (auto v = contenedores::validar_nombre(nombre); !v) return fallo(v.error());
    if (total > contenedores::techo_bytes(contenedor))
      return fallo(std::string(nombre) + " pesa " + n(total) + " bytes, más que el techo de " +
                   n(contenedores::techo_bytes(contenedor)) + " del contenedor " + std::string(contenedor));
    it = abrir_hueco(false, std::string(contenedor), std::string(nombre), total);
    it->bytes.reserve(total);
  } else if (it == abiertos_.end()) {
    return fallo(cual + " desde el byte " + n(desde) + " no sigue a ninguno: la subida empieza en el byte 0");
  } else if (it->total != total) {
    return soltar(cual + " da " + n(total) + " bytes de total, pero la subida empezó con " + n(it->total));
  } else if (it->bytes.size() != desde) {
    return soltar(cual + " empieza en el byte " + n(desde) + ", pero lo recibido llega hasta el " + n(it->bytes.size()));
  }
  if (tramo.size() > total - desde) return soltar(cual + " pasa del total de " + n(total) + " bytes");
  it->bytes.insert(it->bytes.end(), tramo.begin(), tramo.end());
  it->tocado = reloj_.ahora();
  abiertos_.splice(abiertos_.begin(), abiertos_, it);
  if (it->bytes.size() < total) return std::optional<Bytes>();
  Bytes completo = std::move(it->bytes);
  abiertos_.erase(it);
  return std::optional<Bytes>(std::move(completo));
}

Resultado<Pieza> Tramos::servir(std::string_view contenedor, std::string_view ruta, std::uint64_t desde,
                                std::uint64_t largo, const Abrir& abrir) {
  caducar();
  Bytes().swap(saliente_);
  auto it = desde == 0 ? abiertos_.end() : buscar(true, contenedor, ruta);
  if (it == abiertos_.end()) {
    auto plano = abrir();
    if (!plano) {
      if (auto viejo = buscar(true, contenedor, ruta); viejo != abiertos_.end()) abiertos_.erase(viejo);
      return fallo(plano.error());
    }
    it = abrir_hueco(true, std::string(contenedor), std::string(ruta), plano->size());
    it->bytes = std::move(*plano);
  }
  it->tocado = reloj_.ahora();
  abiertos_.splice(abiertos_.begin(), abiertos_, it);
  const std::uint64_t total = it->total;
  if (desde > total) {
    abiertos_.erase(it);
    return fallo("el tramo desde el byte " + n(desde) + " pasa del final de " + std::string(ruta) + " (" + n(total) +
                 " bytes)");
  }
  const std::uint64_t hasta = desde + std::min(largo, total - desde);
  if (hasta == total) {
    // The last piece: the file goes, its bytes stay until the next call.
    saliente_ = std::move(it->bytes);
    abiertos_.erase(it);
    return Pieza{total, VistaBytes(saliente_).subspan(desde, hasta - desde)};
  }
  return Pieza{total, VistaBytes(it->bytes).subspan(desde, hasta - desde)};
}

void Tramos::olvidar() {
  abiertos_.clear();
  Bytes().swap(saliente_);
}

}  // namespace tramos
