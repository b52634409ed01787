#include "documentos/pdf_imagenes.h"

#include "documentos/pdf_lexico.h"
#include "plataforma/utf8.h"

namespace extraccion {
namespace {

constexpr std::uint64_t kCabeceraBmp = 54;

std::uint64_t bytes_de_fila(std::uint64_t ancho) { return (3 * ancho + 3) / 4 * 4; }

void escribir_32(std::vector<std::uint8_t>& b, std::size_t en, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[en + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// The objects named in a page's `XObject` dictionary, in dictionary order.
std::vector<std::uint64_t> xobjetos(const TablaObjetos& objetos, std::string_view recursos) {
  std::optional<std::string_view> dic;
  if (auto ref = referencia_de_clave(recursos, "XObject")) {
    if (auto it = objetos.find(*ref); it != objetos.end()) dic = it->second.valor;
  } else if (auto v = valor_de_clave(recursos, "XObject"); v && v->starts_with("<<")) {
    dic = *v;
  }
  std::vector<std::uint64_t> numeros;
  if (!dic) return numeros;
  std::string texto = plataforma::utf8_reparado(*dic);
  for (auto parte : trozos_tras(texto, '/')) {
    if (auto n = leer_referencia(parte)) numeros.push_back(*n);
  }
  return numeros;
}

enum class Uso { Tomada, Inutil, Ignorada, Bomba };

Uso tomar_imagen(const ObjetoPdf& objeto, std::uint64_t pagina, Presupuesto& presupuesto,
                 std::vector<ImagenHallada>& imagenes) {
  std::string_view dic = objeto.valor;
  if (nombre_de_clave(dic, "Subtype") != "Image") return Uso::Ignorada;
  std::optional<std::string> filtro;
  if (auto f = valor_de_clave(dic, "Filter"); f && f->front() == '/') filtro = nombre_de_clave(dic, "Filter");
  bool ocho_bits = !valor_de_clave(dic, "BitsPerComponent") || entero_de_clave(dic, "BitsPerComponent") == 8;
  auto espacio = nombre_de_clave(dic, "ColorSpace");

  if (filtro == "DCTDecode" || filtro == "DCT") {
    if (!objeto.flujo) return Uso::Inutil;
    if (!presupuesto.cargar(objeto.flujo->size())) return Uso::Bomba;
    imagenes.push_back({std::vector<std::uint8_t>(objeto.flujo->begin(), objeto.flujo->end()),
                        "jpeg", pagina});
    return Uso::Tomada;
  }
  bool pixeles = ocho_bits && (!filtro || filtro == "FlateDecode" || filtro == "Fl");
  if (!pixeles) return Uso::Inutil;
  if (valor_de_clave(dic, "DecodeParms")) return Uso::Inutil;
  int componentes = espacio == "DeviceRGB" ? 3 : espacio == "DeviceGray" ? 1 : 0;
  if (componentes == 0) return Uso::Inutil;
  auto ancho = entero_de_clave(dic, "Width");
  auto alto = entero_de_clave(dic, "Height");
  auto dentro = [](std::optional<std::int64_t> v) {
    return v && *v >= 1 && static_cast<std::uint64_t>(*v) <= kMaximoPixeles;
  };
  if (!dentro(ancho) || !dentro(alto)) return Uso::Inutil;
  auto w = static_cast<std::uint64_t>(*ancho);
  auto h = static_cast<std::uint64_t>(*alto);
  if (w * h > kMaximoPixeles) return Uso::Inutil;
  if (!presupuesto.cargar(kCabeceraBmp + h * bytes_de_fila(w))) return Uso::Bomba;
  auto datos = decodificar_flujo(objeto);
  if (!datos) return Uso::Inutil;
  auto bmp = bmp_de_pixeles(w, h, componentes, *datos);
  if (!bmp) return Uso::Inutil;
  imagenes.push_back({std::move(*bmp), "bmp", pagina});
  return Uso::Tomada;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> bmp_de_pixeles(std::uint64_t ancho, std::uint64_t alto,
                                                        int componentes, std::string_view pixeles) {
  if (componentes != 1 && componentes != 3) return std::nullopt;
  if (ancho == 0 || alto == 0 || ancho > kMaximoPixeles || alto > kMaximoPixeles ||
      ancho * alto > kMaximoPixeles) {
    return std::nullopt;
  }
  auto c = static_cast<std::uint64_t>(componentes);
  if (pixeles.size() < ancho * alto * c) return std::nullopt;
  std::uint64_t fila = bytes_de_fila(ancho);
  std::uint64_t imagen = alto * fila;
  std::vector<std::uint8_t> b(kCabeceraBmp + imagen, 0);
  b[0] = 'B';
  b[1] = 'M';
  escribir_32(b, 2, static_cast<std::uint32_t>(kCabeceraBmp + imagen));
  escribir_32(b, 10, static_cast<std::uint32_t>(kCabeceraBmp));
  escribir_32(b, 14, 40);
  escribir_32(b, 18, static_cast<std::uint32_t>(ancho));
  escribir_32(b, 22, static_cast<std::uint32_t>(alto));
  b[26] = 1;
  b[28] = 24;
  escribir_32(b, 34, static_cast<std::uint32_t>(imagen));
  const auto* px = reinterpret_cast<const std::uint8_t*>(pixeles.data());
  for (std::uint64_t r = 0; r < alto; ++r) {
    std::uint8_t* destino = b.data() + kCabeceraBmp + (alto - 1 - r) * fila;
    const std::uint8_t* origen = px + r * ancho * c;
    for (std::uint64_t i = 0; i < ancho; ++i, destino += 3, origen += c) {
      if (c == 3) {
        destino[0] = origen[2];
        destino[1] = origen[1];
        destino[2] = origen[0];
      } else {
        destino[0] = destino[1] = destino[2] = origen[0];
      }
    }
  }
  return b;
}

ImagenesPaginas imagenes_de_paginas(const TablaObjetos& objetos,
                                    const std::vector<PaginaPdf>& paginas,
                                    Presupuesto& presupuesto) {
  ImagenesPaginas r;
  for (std::size_t i = 0; i < paginas.size(); ++i) {
    if (!paginas[i].recursos) continue;
    for (auto numero : xobjetos(objetos, *paginas[i].recursos)) {
      auto it = objetos.find(numero);
      if (it == objetos.end()) continue;
      switch (tomar_imagen(it->second, i + 1, presupuesto, r.imagenes)) {
        case Uso::Bomba: r.bomba = true; return r;
        case Uso::Inutil: ++r.ilegibles; break;
        case Uso::Tomada:
        case Uso::Ignorada: break;
      }
    }
  }
  return r;
}

}  // namespace extraccion
