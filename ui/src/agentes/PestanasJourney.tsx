// How the agent leads the customer, what it says when a person takes over, and
// whether it writes again when the customer goes quiet. Three tabs, each saved by its
// own "Guardar"; nothing is stored before. Started once from the stored settings, the
// tabs keep their edits across re-reads, and tell the frame while a tab holds edits
// that were not saved (switching sections would lose them).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { clave_pronombre, objeto_seguimiento, PRONOMBRES, type ConfigAgente, type ObjetoSeguimiento, type Pronombre } from './puerto_agente';

type Pestana = 'journey' | 'traspaso' | 'seguimiento';
const PESTANAS: readonly Pestana[] = ['journey', 'traspaso', 'seguimiento'];

type Campo = { clave: string; tipo: 'texto' | 'numero' | 'genero' };
const CAMPOS: readonly Campo[] = [
  { clave: 'agent_name', tipo: 'texto' },
  { clave: 'agent_personality', tipo: 'texto' },
  { clave: 'additional_incentive', tipo: 'texto' },
  { clave: 'agent_gender', tipo: 'genero' },
  { clave: 'days_after_last_message', tipo: 'numero' },
  { clave: 'number_of_messages', tipo: 'numero' },
  { clave: 'days_between_messages', tipo: 'numero' },
];

/** The section's saves; each answers whether it succeeded (the section shows failures). */
export interface AccionesJourney {
  guardarJourney(journey: string, pronombre: Pronombre): Promise<boolean>;
  guardarTraspaso(texto: string): Promise<boolean>;
  guardarSeguimiento(activo: boolean, zona: string, objeto: ObjetoSeguimiento): Promise<boolean>;
}

export interface PropsPestanasJourney {
  config: ConfigAgente;
  acciones: AccionesJourney;
  marcarSinGuardar?(marcado: boolean): void;
}

interface Valores {
  journey: string;
  pronombre: Pronombre;
  traspaso: string;
  activo: boolean;
  zona: string;
  objeto: ObjetoSeguimiento;
}

const valores_de = (c: ConfigAgente): Valores => ({
  journey: c.customer_journey,
  pronombre: c.pronoun_type,
  traspaso: c.send_to_human_message,
  activo: c.enable_follow_up === 1,
  zona: c.timezone,
  objeto: objeto_seguimiento(c.follow_up),
});

const mismo_seguimiento = (a: Valores, b: Valores) =>
  a.activo === b.activo && a.zona === b.zona && JSON.stringify(a.objeto) === JSON.stringify(b.objeto);

export function PestanasJourney({ config, acciones, marcarSinGuardar }: PropsPestanasJourney) {
  const { t } = useTranslation();
  const [pestana, fijarPestana] = useState<Pestana>('journey');
  const [v, fijarV] = useState<Valores>(() => valores_de(config));
  /** What each tab last saved (or was started from). */
  const [base, fijarBase] = useState<Valores>(() => valores_de(config));

  const sinGuardar =
    v.journey !== base.journey || v.pronombre !== base.pronombre || v.traspaso !== base.traspaso || !mismo_seguimiento(v, base);
  useEffect(() => {
    marcarSinGuardar?.(sinGuardar);
  }, [sinGuardar, marcarSinGuardar]);

  const cambiar = (parte: Partial<Valores>) => fijarV((x) => ({ ...x, ...parte }));
  const fijarClave = (clave: string, valor: unknown) => fijarV((x) => ({ ...x, objeto: { ...x.objeto, [clave]: valor } }));

  const guardar = async (hacer: () => Promise<boolean>, parte: (x: Valores) => Partial<Valores>) => {
    const enviado = v;
    if (await hacer()) fijarBase((b) => ({ ...b, ...parte(enviado) }));
  };

  const j = 'admin.agente.journey';
  return (
    <div className="pestanas-journey" data-testid="pestanas-journey">
      <div role="tablist" className="pestanas">
        {PESTANAS.map((p) => (
          <button
            key={p}
            type="button"
            role="tab"
            className="pestana"
            aria-selected={pestana === p}
            data-testid={`journey-pestana-${p}`}
            onClick={() => fijarPestana(p)}
          >
            {t(`${j}.pestanas.${p}`)}
          </button>
        ))}
      </div>

      {pestana === 'journey' && (
        <div role="tabpanel" className="pestana-cuerpo">
          <textarea
            className="campo"
            rows={5}
            aria-label={t(`${j}.pestanas.journey`)}
            dir="auto"
            data-testid="journey-texto"
            value={v.journey}
            onChange={(e) => cambiar({ journey: e.target.value })}
          />
          <fieldset className="radios">
            <legend>{t(`${j}.trato`)}</legend>
            {PRONOMBRES.map((p) => (
              <label key={p}>
                <input
                  type="radio"
                  name="pronombre"
                  value={p}
                  data-testid={`journey-pronombre-${p}`}
                  checked={v.pronombre === p}
                  onChange={() => cambiar({ pronombre: p })}
                />
                {t(clave_pronombre(p))}
              </label>
            ))}
          </fieldset>
          <button
            type="button"
            className="btn btn-primary"
            data-testid="journey-guardar"
            onClick={() => void guardar(() => acciones.guardarJourney(v.journey, v.pronombre), (x) => ({ journey: x.journey, pronombre: x.pronombre }))}
          >
            {t(`${j}.guardar`)}
          </button>
        </div>
      )}

      {pestana === 'traspaso' && (
        <div role="tabpanel" className="pestana-cuerpo">
          <label htmlFor="traspaso-texto">{t(`${j}.traspaso`)}</label>
          <textarea
            id="traspaso-texto"
            className="campo"
            rows={3}
            dir="auto"
            data-testid="traspaso-texto"
            value={v.traspaso}
            onChange={(e) => cambiar({ traspaso: e.target.value })}
          />
          <button
            type="button"
            className="btn btn-primary"
            data-testid="traspaso-guardar"
            onClick={() => void guardar(() => acciones.guardarTraspaso(v.traspaso), (x) => ({ traspaso: x.traspaso }))}
          >
            {t(`${j}.guardar`)}
          </button>
        </div>
      )}

      {pestana === 'seguimiento' && (
        <div role="tabpanel" className="pestana-cuerpo">
          <label className="interruptor">
            <input
              type="checkbox"
              role="switch"
              data-testid="seguimiento-activo"
              checked={v.activo}
              onChange={(e) => cambiar({ activo: e.target.checked })}
            />
            {t(`${j}.seguimiento`)}
          </label>
          {v.activo && (
            <div className="campos-seguimiento">
              <label>
                {t(`${j}.zona`)}
                <input
                  className="campo"
                  data-testid="seguimiento-zona"
                  placeholder="America/Costa_Rica"
                  value={v.zona}
                  onChange={(e) => cambiar({ zona: e.target.value })}
                />
              </label>
              {CAMPOS.map((c) => (
                <CampoSeguimiento key={c.clave} campo={c} valor={v.objeto[c.clave]} fijar={(x) => fijarClave(c.clave, x)} />
              ))}
            </div>
          )}
          <button
            type="button"
            className="btn btn-primary"
            data-testid="seguimiento-guardar"
            disabled={v.activo && v.zona.trim() === ''}
            onClick={() =>
              void guardar(
                () => acciones.guardarSeguimiento(v.activo, v.zona, v.objeto),
                (x) => ({ activo: x.activo, zona: x.zona, objeto: x.objeto }),
              )
            }
          >
            {t(`${j}.guardar`)}
          </button>
        </div>
      )}
    </div>
  );
}

function CampoSeguimiento({ campo, valor, fijar }: { campo: Campo; valor: unknown; fijar(v: unknown): void }) {
  const { t } = useTranslation();
  const etiqueta = t(`admin.agente.journey.campos.${campo.clave}`);
  const id = `seguimiento-${campo.clave}`;
  if (campo.tipo === 'genero') {
    return (
      <label>
        {etiqueta}
        <select className="campo" data-testid={id} value={typeof valor === 'string' ? valor : ''} onChange={(e) => fijar(e.target.value === '' ? null : e.target.value)}>
          <option value="">{t('admin.agente.journey.genero.sin')}</option>
          <option value="male">{t('admin.agente.journey.genero.masculino')}</option>
          <option value="female">{t('admin.agente.journey.genero.femenino')}</option>
        </select>
      </label>
    );
  }
  if (campo.tipo === 'numero') {
    return (
      <label>
        {etiqueta}
        <input
          type="number"
          min={0}
          className="campo"
          data-testid={id}
          value={typeof valor === 'number' ? String(valor) : ''}
          onChange={(e) => {
            const n = e.target.valueAsNumber;
            fijar(e.target.value === '' || Number.isNaN(n) ? null : n);
          }}
        />
      </label>
    );
  }
  return (
    <label>
      {etiqueta}
      <input
        className="campo"
        data-testid={id}
        value={typeof valor === 'string' ? valor : ''}
        onChange={(e) => fijar(e.target.value === '' ? null : e.target.value)}
      />
    </label>
  );
}
