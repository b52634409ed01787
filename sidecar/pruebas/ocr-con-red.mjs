// ocr.mjs whose engine is told to fetch its language data over the network, from the
// loopback port in $TL_OCR_RED_PUERTO: the attempt must be stopped inside the engine's
// worker thread and reported as RED_PROHIBIDA.
import { principal } from '../ocr.mjs';

principal({ motor: { langPath: `https://127.0.0.1:${process.env.TL_OCR_RED_PUERTO ?? 9}/tessdata` } });
