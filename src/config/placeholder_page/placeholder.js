document.querySelector('main').dataset.started = 'true';
