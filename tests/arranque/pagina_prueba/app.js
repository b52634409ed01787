window.moduloCargado = true;
document.getElementById('root').textContent = 'módulo cargado';
